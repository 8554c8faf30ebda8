// Render cost through the loaded plug-in module, as a host pays it: held voices at 44.1 kHz in
// 512-frame blocks, and the blocks after released notes have faded, whose filter and chorus tails
// must cost no more than the effects chain on any sound. Reports frames per second and the
// real-time factor (seconds of audio per second of processor time). The held voices are also
// played through the CLAP module beside it (Kestrune.clap), in the same run, so that the two
// doors' costs stand side by side. Run with --plugin=path/to/Kestrune.so to measure another build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/midi_channel.h"
#include "tools/benchmark_main.h"
#include "tools/clap_host/clap_host.h"
#include "tools/host/vst_host.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlockSize = 512;
// A sustaining sound, so that every held voice keeps sounding however long the run.
constexpr const char* kHeldProgram = "Organ 01";
constexpr uint8_t kVelocity = 100;
constexpr uint8_t kLowestKey = 36;
constexpr int kKeySpacing = 3;  // minor thirds, a stack that stays inside the keyboard
// Past the attacks, so the timed blocks see the voices in their steady state.
constexpr int kSettlingBlocks = 64;
// The blocks timed per round of the tail and silence cases.
constexpr int kTailBlocks = 16;
// Below this the released voices are as good as over; what is left is the effects' tails.
constexpr float kFadedPeak = 1e-3f;
// Filters low and the chorus deep, so that the tails ring as long as the patch allows.
constexpr struct {
  int32_t index;
  float value;
} kRingingEffects[] = {{4, 0.3f}, {5, 0.05f}, {7, 0.8f}};

PluginModule& module() {
  static PluginModule loaded(benchmarkModulePath());
  return loaded;
}

// A started instance playing the held program, or none (the run skipped with the reason).
std::unique_ptr<HostedEffect> startedEffect(benchmark::State& state) {
  if (!module().ok()) {
    state.SkipWithError(("cannot load the plug-in: " + module().error()).c_str());
    return nullptr;
  }
  auto host = std::make_unique<HostedEffect>(module());
  if (!host->ok()) {
    state.SkipWithError(host->error().c_str());
    return nullptr;
  }
  host->start(kSampleRate, kBlockSize);
  for (int32_t program = 0; program < host->effect()->numPrograms; ++program) {
    if (host->programNameIndexed(program) == kHeldProgram) {
      host->setProgram(program);
      break;
    }
  }
  return host;
}

std::vector<MidiMessage> chord(int voices, uint8_t status) {
  std::vector<MidiMessage> notes;
  for (int v = 0; v < voices; ++v)
    notes.push_back({0, status, static_cast<uint8_t>(kLowestKey + kKeySpacing * v), kVelocity});
  return notes;
}

class StereoBlock {
 public:
  StereoBlock() : left_(kBlockSize), right_(kBlockSize) {}
  void render(HostedEffect& host) {
    host.renderStereo(left_.data(), right_.data(), kBlockSize, kBlockSize);
    benchmark::DoNotOptimize(left_.data());
    benchmark::DoNotOptimize(right_.data());
    benchmark::ClobberMemory();
  }
  float peak() const {
    float p = 0.0f;
    for (int32_t i = 0; i < kBlockSize; ++i)
      p = std::max({p, std::fabs(left_[i]), std::fabs(right_[i])});
    return p;
  }

 private:
  std::vector<float> left_, right_;
};

void countFrames(benchmark::State& state, int64_t blocksPerIteration) {
  const auto frames = static_cast<int64_t>(state.iterations()) * blocksPerIteration * kBlockSize;
  state.SetItemsProcessed(frames);
  // A rate counter is divided by the processor time of the run.
  state.counters["realtime_factor"] =
      benchmark::Counter(static_cast<double>(frames) / kSampleRate, benchmark::Counter::kIsRate);
}

void renderHeldVoices(benchmark::State& state) {
  const auto host = startedEffect(state);
  if (!host) return;
  host->sendMidi(chord(static_cast<int>(state.range(0)), kNoteOn));
  StereoBlock block;
  for (int i = 0; i < kSettlingBlocks; ++i)
    block.render(*host);

  for (auto _ : state)
    block.render(*host);
  countFrames(state, 1);
}

BENCHMARK(renderHeldVoices)->ArgName("voices")->Arg(1)->Arg(8)->Arg(16);

// The CLAP module beside the VST 2 one measured: the same name with the CLAP suffix.
const ClapModule& clapModule() {
  static const ClapModule loaded([] {
    std::string path = benchmarkModulePath();
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos) path.erase(dot);
    return path + ".clap";
  }());
  return loaded;
}

// The same held voices through the CLAP door: the program chosen by its parameter, the notes as
// CLAP note events, each block with an empty event list as a host sends between notes.
void renderHeldVoicesClap(benchmark::State& state) {
  if (!clapModule().ok()) {
    state.SkipWithError(("cannot load the CLAP plug-in: " + clapModule().error()).c_str());
    return;
  }
  ClapInstance plugin(clapModule());
  if (!plugin.ok() || !plugin.start(kSampleRate, kBlockSize)) {
    state.SkipWithError(plugin.ok() ? "the CLAP plug-in did not start" : plugin.error().c_str());
    return;
  }
  constexpr clap_id kProgramParameter = 24;
  ClapEventList events;
  for (int32_t program = 0; program < 96; ++program) {
    if (plugin.valueText(kProgramParameter, program) == kHeldProgram) {
      events.param(0, kProgramParameter, program);
      break;
    }
  }
  for (int v = 0; v < static_cast<int>(state.range(0)); ++v)
    events.noteOn(0, static_cast<int16_t>(kLowestKey + kKeySpacing * v), kVelocity / 127.0);
  std::vector<float> left(kBlockSize), right(kBlockSize);
  auto render = [&] {
    plugin.process(left.data(), right.data(), kBlockSize, events);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  };
  render();
  events.clear();
  for (int i = 1; i < kSettlingBlocks; ++i)
    render();

  for (auto _ : state)
    render();
  countFrames(state, 1);
}

BENCHMARK(renderHeldVoicesClap)->ArgName("voices")->Arg(1)->Arg(8)->Arg(16);

// Each round plays a chord through ringing filters and chorus and lets it go (untimed), then times
// the blocks once the voices have faded, while only the effects' tails remain; with tails=0 the
// same blocks are plain silence, which the renderer passes over once the chain is at rest. A tail
// that lingered in denormal numbers would cost many times the chain's ordinary price.
void renderFadedTails(benchmark::State& state) {
  const auto host = startedEffect(state);
  if (!host) return;
  for (const auto& setting : kRingingEffects)
    host->effect()->setParameter(host->effect(), setting.index, setting.value);
  const bool tails = state.range(0) != 0;
  StereoBlock block;
  for (auto _ : state) {
    state.PauseTiming();
    if (tails) {
      host->sendMidi(chord(8, kNoteOn));
      for (int i = 0; i < kSettlingBlocks; ++i)
        block.render(*host);
      host->sendMidi(chord(8, kNoteOff));
      do {
        block.render(*host);
      } while (block.peak() > kFadedPeak);
    }
    state.ResumeTiming();
    for (int i = 0; i < kTailBlocks; ++i)
      block.render(*host);
  }
  countFrames(state, kTailBlocks);
}

BENCHMARK(renderFadedTails)->ArgName("tails")->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
