#include "tools/benchmark_main.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kModuleName = "Kestrune.so";

std::string gModulePath;

std::string defaultModulePath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kModuleName;
  return (self.parent_path() / kModuleName).string();
}

}  // namespace

const std::string& benchmarkModulePath() {
  return gModulePath;
}

int runBenchmarks(int argc, char** argv) {
  gModulePath = defaultModulePath();
  const std::string option = "--plugin=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], option.c_str(), option.size()) == 0) {
      gModulePath = argv[i] + option.size();
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
