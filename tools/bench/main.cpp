// build/bench: Kestrune's CPU cost beside other VST 2 instruments. Every plug-in is loaded through
// the tools' host, one process per plug-in and case, and played the same notes; the table goes to
// standard output, progress to standard error. Not part of the test suite.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/bench/cases.h"
#include "tools/bench/discovery.h"
#include "tools/bench/isolation.h"
#include "tools/bench/measure.h"
#include "tools/bench/report.h"
#include "tools/render/plugin_location.h"

namespace {

constexpr double kDefaultSeconds = 10.0;
constexpr double kLongestRun = 3600.0;
constexpr int kMostRepeats = 100;
// A child is given this long to load and describe its plug-in.
constexpr double kProbeTimeout = 60.0;
// And this long plus so many times the audio's length for a run: slower than that, and the
// plug-in could not play in real time on any machine.
constexpr double kRunTimeoutBase = 60.0;
constexpr double kRunTimeoutPerSecond = 20.0;
constexpr int kUsageStatus = 2;

struct BenchOptions {
  double seconds = kDefaultSeconds;
  std::string caseList;
  int repeats = 1;
  double timeout = 0.0;  // 0: from the length of the run
  bool verbose = false;
  bool help = false;
  std::vector<std::string> plugins;
};

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: bench [--seconds=10] [--case=LIST] [--repeat=N] [--timeout=SECONDS] "
               "[--verbose] [kestrune.so [peer.so ...]]\n"
               "  Measures the rendering thread's CPU time per second of audio for each plug-in "
               "and case, and\n"
               "  each peer's time as a multiple of the first plug-in's. Without plug-ins: the "
               "Kestrune.so\n"
               "  beside this tool (or the installed one) and every VST 2 instrument in the "
               "usual folders.\n"
               "  --case     comma-separated: held1, held8, held16, chords, a block size such as "
               "@512, or one\n"
               "             case such as held8@64 (default: all twelve)\n"
               "  --repeat   runs per case; the one with the least CPU time is kept (default 1)\n"
               "  --timeout  seconds a single run may take before it is stopped\n"
               "  --verbose  show what the plug-ins print\n");
}

bool parseNumber(const std::string& text, double lowest, double highest, double& value) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(parsed >= lowest && parsed <= highest)) return false;
  value = parsed;
  return true;
}

bool parseOptions(int argc, char** argv, BenchOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (name == "--seconds") {
      if (!parseNumber(value, 1.0, kLongestRun, options.seconds)) {
        error = "--seconds: '" + value + "' is not a length from 1 to 3600 seconds";
        return false;
      }
    } else if (name == "--case") {
      options.caseList = value;
    } else if (name == "--repeat") {
      double repeats = 0.0;
      if (!parseNumber(value, 1.0, kMostRepeats, repeats) || repeats != double(int(repeats))) {
        error = "--repeat: '" + value + "' is not a whole number from 1 to 100";
        return false;
      }
      options.repeats = int(repeats);
    } else if (name == "--timeout") {
      if (!parseNumber(value, 1.0, kLongestRun * kRunTimeoutPerSecond, options.timeout)) {
        error = "--timeout: '" + value + "' is not a number of seconds";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + arg + "'";
      return false;
    } else {
      options.plugins.push_back(arg);
    }
  }
  return true;
}

std::string labelFor(const std::string& path, const std::vector<BenchedPlugin>& earlier) {
  const std::string stem = std::filesystem::path(path).stem().string();
  int same = 1;
  for (const BenchedPlugin& p : earlier) {
    if (std::filesystem::path(p.path).stem().string() == stem) ++same;
  }
  return same == 1 ? stem : stem + "#" + std::to_string(same);
}

// The plug-ins named, or Kestrune and every installed peer. Answers false with error when there
// is no Kestrune to measure.
bool choosePlugins(const BenchOptions& options, std::vector<std::string>& paths,
                   std::string& error) {
  if (!options.plugins.empty()) {
    paths = options.plugins;
    return true;
  }
  const std::string ours = findModule();
  if (ours.empty()) {
    error = std::string("no ") + kModuleName + " beside the tool or installed; name one";
    return false;
  }
  paths = {ours};
  std::fprintf(stderr, "looking for VST 2 plug-ins in:");
  for (const std::string& folder : vstFolders())
    std::fprintf(stderr, " %s", folder.c_str());
  std::fprintf(stderr, "\n");
  std::error_code sameError;
  for (const std::string& found : findInstalledPlugins()) {
    std::fprintf(stderr, "  found %s\n", found.c_str());
    // An installed copy of Kestrune is no peer of itself.
    if (std::filesystem::path(found).filename() == kModuleName) continue;
    if (std::filesystem::equivalent(found, ours, sameError)) continue;
    paths.push_back(found);
  }
  return true;
}

// Loads the plug-in in a child and keeps what it says about itself; an instance or a file that is
// no instrument is marked skipped.
void describe(BenchedPlugin& plugin, bool verbose) {
  const ChildReport report = runInChild(
      [&](ChildChannel& channel) { probePlugin(plugin.path, channel); }, kProbeTimeout, verbose);
  if (report.hasResult && report.result.size() == sizeof(PluginInfo)) {
    std::memcpy(&plugin.info, report.result.data(), sizeof(PluginInfo));
    plugin.described = true;
  }
  if (!plugin.described) {
    plugin.skipped = report.reason.empty() ? "described nothing" : report.reason;
    return;
  }
  if ((plugin.info.flags & effFlagsIsSynth) == 0) {
    plugin.skipped = "not an instrument (effFlagsIsSynth is not set)";
  } else if (plugin.info.numOutputs <= 0) {
    plugin.skipped = "an instrument without outputs";
  }
  // One that fails only on closing is still measured: its rows say so.
}

CaseOutcome measureCase(const BenchedPlugin& plugin, const BenchCase& benchCase,
                        const BenchOptions& options) {
  const double timeout = options.timeout > 0.0
                             ? options.timeout
                             : kRunTimeoutBase + kRunTimeoutPerSecond * options.seconds;
  CaseOutcome best;
  for (int run = 0; run < options.repeats; ++run) {
    const ChildReport report = runInChild(
        [&](ChildChannel& channel) {
          measurePlugin(plugin.path, benchCase, options.seconds, channel);
        },
        timeout, options.verbose);
    CaseOutcome outcome;
    if (report.hasResult && report.result.size() == sizeof(Measurement)) {
      std::memcpy(&outcome.figures, report.result.data(), sizeof(Measurement));
      outcome.measured = true;
      // Figures sent, then a fault while the instance was closed.
      if (report.ending != ChildEnding::Finished) outcome.problem = "on closing, " + report.reason;
    } else {
      outcome.problem = report.reason.empty() ? "reported nothing" : report.reason;
    }
    const bool better = outcome.measured && (!best.measured || outcome.figures.threadCpuSeconds <
                                                                   best.figures.threadCpuSeconds);
    if (run == 0 || better) best = outcome;
  }
  return best;
}

// Other work on the machine slows every plug-in down; the table says how much there was.
std::string machineLoad() {
  std::ifstream file("/proc/loadavg");
  double load = 0.0;
  const unsigned processors = std::thread::hardware_concurrency();
  if (!(file >> load)) return std::to_string(processors) + " processors";
  char text[96];
  std::snprintf(text, sizeof text, "load average %.1f on %u processors", load, processors);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    printUsage(stderr);
    return kUsageStatus;
  }
  if (options.help) {
    printUsage(stdout);
    return 0;
  }
  std::vector<BenchCase> cases = allCases();
  if (!options.caseList.empty() && !selectCases(options.caseList, cases, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return kUsageStatus;
  }
  std::vector<std::string> paths;
  if (!choosePlugins(options, paths, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return 1;
  }

  std::vector<BenchedPlugin> plugins;
  for (const std::string& path : paths) {
    BenchedPlugin plugin;
    plugin.path = path;
    plugin.label = labelFor(path, plugins);
    describe(plugin, options.verbose);
    if (!plugin.skipped.empty()) {
      std::fprintf(stderr, "skipping %s: %s\n", path.c_str(), plugin.skipped.c_str());
    }
    plugins.push_back(plugin);
  }
  for (BenchedPlugin& plugin : plugins) {
    if (!plugin.skipped.empty()) continue;
    for (const BenchCase& benchCase : cases) {
      std::fprintf(stderr, "measuring %s %s\n", plugin.label.c_str(), benchCase.name.c_str());
      plugin.outcomes.push_back(measureCase(plugin, benchCase, options));
      const CaseOutcome& last = plugin.outcomes.back();
      if (!last.measured) {
        std::fprintf(stderr, "  %s %s: %s\n", plugin.label.c_str(), benchCase.name.c_str(),
                     last.problem.c_str());
      }
    }
  }

  std::printf(
      "Kestrune bench: %.0f s of audio per case, %d run(s) each, the least CPU kept; %s\n\n",
      options.seconds, options.repeats, machineLoad().c_str());
  printPlugins(stdout, plugins);
  printTable(stdout, plugins, cases);
  printRatios(stdout, plugins, cases);

  // The first plug-in is the one under test: failing it, or its sound failing, fails the run.
  const BenchedPlugin& first = plugins.front();
  if (!first.skipped.empty()) return 1;
  for (const CaseOutcome& outcome : first.outcomes) {
    if (!outcome.measured || judgeOutput(outcome.figures) != OutputVerdict::Sound) return 1;
  }
  return 0;
}
