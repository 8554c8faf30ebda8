// build-win/render_demo: the render tool's demo phrase played through the plug-in module, exactly
// as the render tool plays it, into a 32-bit float WAV file. For systems without the sound-file
// and MIDI-file libraries the render tool needs (the Windows build).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"
#include "tools/render/demo_phrase.h"
#include "tools/render/float_wav.h"
#include "tools/render/frame_sink.h"
#include "tools/render/options.h"
#include "tools/render/progress.h"
#include "tools/render/render_loop.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
#if defined(_WIN32)
constexpr const char* kModuleFile = "Kestrune.dll";
#else
constexpr const char* kModuleFile = "Kestrune.so";
#endif

// The whole render kept in memory; the file is written once it is complete.
class MemorySink final : public FrameSink {
 public:
  explicit MemorySink(std::vector<float>& samples) : samples_(samples) {}
  bool write(const float* interleaved, int64_t frames, std::string& /*error*/) override {
    samples_.insert(samples_.end(), interleaved, interleaved + frames * kOutputChannels);
    return true;
  }

 private:
  std::vector<float>& samples_;
};

int usage(const char* tool) {
  std::fprintf(stderr, "usage: %s [--plugin PATH] OUTPUT.wav\n", tool);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tool = argc > 0 ? argv[0] : "render_demo";
  std::string modulePath;
  std::string outputPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plugin" && i + 1 < argc) {
      modulePath = argv[++i];
    } else if (outputPath.empty() && !arg.empty() && arg[0] != '-') {
      outputPath = arg;
    } else {
      return usage(tool);
    }
  }
  if (outputPath.empty()) return usage(tool);
  // Beside the program is where the build puts the module.
  if (modulePath.empty()) {
    modulePath = (std::filesystem::path(tool).parent_path() / kModuleFile).string();
  }

  PluginModule module(modulePath);
  if (!module.ok()) {
    std::fprintf(stderr, "%s: cannot load the plug-in: %s\n", tool, module.error().c_str());
    return kExitFailure;
  }
  HostedEffect host(module);
  if (!host.ok()) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, modulePath.c_str(), host.error().c_str());
    return kExitFailure;
  }
  const double sampleRate = kDefaultSampleRate;
  host.start(static_cast<float>(sampleRate), kDefaultBlockSize);
  Timeline timeline = demoTimeline(host, sampleRate, kDefaultBlockSize, kDemoFinalTail, true);
  endWhenSilent(timeline, sampleRate, kLongestRinging);

  FloatWav wav{kOutputChannels, kDefaultSampleRate, {}};
  wav.samples.reserve(static_cast<size_t>(timeline.frames) * kOutputChannels);
  MemorySink sink(wav.samples);
  ProgressBar progress("rendering the demo", timeline.frames);
  const RenderRun run{host, modulePath, sampleRate, kDefaultBlockSize};
  RenderedSound sound;
  std::string error;
  if (!renderTimeline(run, timeline, sink, progress, sound, error) ||
      !writeFloatWav(outputPath, wav, error)) {
    progress.clear();
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return kExitFailure;
  }
  progress.clear();
  std::printf("wrote %s: %.2f s, peak %.4f\n", outputPath.c_str(),
              static_cast<double>(sound.frames) / sampleRate, static_cast<double>(sound.peak));
  return 0;
}
