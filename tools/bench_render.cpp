// Render cost through the loaded plug-in module, as a host pays it: held voices at 44.1 kHz in
// 512-frame blocks. Reports frames per second and the real-time factor (seconds of audio per
// second of processor time). Run with --plugin=path/to/Kestrune.so to measure another build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlockSize = 512;
constexpr const char* kModuleName = "Kestrune.so";
// A sustaining sound, so that every held voice keeps sounding however long the run.
constexpr const char* kHeldProgram = "Organ 01";
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kVelocity = 100;
constexpr uint8_t kLowestKey = 36;
constexpr int kKeySpacing = 3;  // minor thirds, a stack that stays inside the keyboard
// Past the attacks, so the timed blocks see the voices in their steady state.
constexpr int kSettlingBlocks = 64;

std::string gModulePath;

PluginModule& module() {
  static PluginModule loaded(gModulePath);
  return loaded;
}

void renderHeldVoices(benchmark::State& state) {
  if (!module().ok()) {
    state.SkipWithError(("cannot load the plug-in: " + module().error()).c_str());
    return;
  }
  HostedEffect host(module());
  if (!host.ok()) {
    state.SkipWithError(host.error().c_str());
    return;
  }
  host.start(kSampleRate, kBlockSize);
  for (int32_t program = 0; program < host.effect()->numPrograms; ++program) {
    if (host.programNameIndexed(program) == kHeldProgram) {
      host.setProgram(program);
      break;
    }
  }

  const auto voices = static_cast<int>(state.range(0));
  std::vector<MidiMessage> chord;
  for (int v = 0; v < voices; ++v) {
    chord.push_back({0, kNoteOn, static_cast<uint8_t>(kLowestKey + kKeySpacing * v), kVelocity});
  }
  host.sendMidi(chord);
  std::vector<float> left(kBlockSize);
  std::vector<float> right(kBlockSize);
  for (int i = 0; i < kSettlingBlocks; ++i) {
    host.renderStereo(left.data(), right.data(), kBlockSize, kBlockSize);
  }

  for (auto _ : state) {
    host.renderStereo(left.data(), right.data(), kBlockSize, kBlockSize);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<int64_t>(state.iterations()) * kBlockSize;
  state.SetItemsProcessed(frames);
  // A rate counter is divided by the processor time of the run.
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(frames) / kSampleRate, benchmark::Counter::kIsRate);
}

BENCHMARK(renderHeldVoices)->ArgName("voices")->Arg(1)->Arg(8)->Arg(16);

std::string defaultModulePath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kModuleName;
  return (self.parent_path() / kModuleName).string();
}

}  // namespace

int main(int argc, char** argv) {
  // Our own option is taken out before the benchmark library sees the rest.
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
