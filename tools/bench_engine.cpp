// The engine's and the editor's own costs, measured on the libraries directly: the time of each
// table rebuild group and of a full program change, and the editor's full and partial repaints on
// the headless canvas. The heap an instance holds is measured through the module, as a
// host creates it. Run with --plugin=path/to/Kestrune.so to measure another build's instances.
// Not part of the test suite.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/qor_gui.h"
#include "editor/unhosted.h"
#include "engine/synth_engine.h"
#include "platform/headless/image_canvas.h"
#include "tools/benchmark_main.h"
#include "tools/host/vst_host.h"

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlockSize = 512;

// The programs that hold a sound: selecting an empty slot changes nothing and would flatter the
// averages.
std::vector<int32_t> soundingPrograms() {
  std::vector<int32_t> programs;
  for (int32_t p = 0; p < kProgramCount; ++p) {
    if (kBuiltinBank[p].patchName[0] != '\0') programs.push_back(p);
  }
  return programs;
}

// Each round rebuilds the groups from the next sounding program's patch (copied in, 240 bytes),
// so that the figure is the bank's average rather than one sound's.
void rebuildGroup(benchmark::State& state, int groups) {
  UnhostedEngine fixture(kBlockSize);
  SynthEngine& engine = fixture.engine;
  if (engine.engineState == nullptr) {
    state.SkipWithError("the engine has no state");
    return;
  }
  const std::vector<int32_t> programs = soundingPrograms();
  size_t next = 0;
  for (auto _ : state) {
    engine.engineState->patch = kBuiltinBank[programs[next]];
    next = (next + 1) % programs.size();
    engine.rebuildTables(groups);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(rebuildGroup, main_wave, int(RebuildMainWave));
BENCHMARK_CAPTURE(rebuildGroup, mod_wave, int(RebuildModWave));
BENCHMARK_CAPTURE(rebuildGroup, filters, int(RebuildFilters));
BENCHMARK_CAPTURE(rebuildGroup, chorus, int(RebuildChorus));
BENCHMARK_CAPTURE(rebuildGroup, envelope, int(RebuildEnvelope));
BENCHMARK_CAPTURE(rebuildGroup, all, kRebuildAll);

// A full program change in the engine, going round the sounding programs, at the rate given: the
// most a change the audio thread applies at a block's start can cost.
void programChange(benchmark::State& state) {
  UnhostedEngine fixture(kBlockSize);
  SynthEngine& engine = fixture.engine;
  engine.setSampleRate(float(state.range(0)), kBlockSize);
  const std::vector<int32_t> programs = soundingPrograms();
  size_t next = 0;
  for (auto _ : state) {
    engine.setProgram(programs[next]);
    next = (next + 1) % programs.size();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(programChange)->Arg(44100)->Arg(192000)->Unit(benchmark::kMicrosecond);

// The same change as a host asks for it, through the module's dispatcher and the instrument's
// desk, which sends it on to the sound.
PluginModule& module() {
  static PluginModule loaded(benchmarkModulePath());
  return loaded;
}

void programChangeThroughModule(benchmark::State& state) {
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
  const std::vector<int32_t> programs = soundingPrograms();
  size_t next = 0;
  for (auto _ : state) {
    host.setProgram(programs[next]);
    next = (next + 1) % programs.size();
  }
}

BENCHMARK(programChangeThroughModule);

// What a partial repaint redraws: the controls a host's or a knob's change marks.
enum RepaintKind {
  RepaintFull,
  RepaintOneKnob,   // one parameter: its knob and whatever else shows it
  RepaintWaveView,  // the wave display, after a change of the main wave
  RepaintAllKnobs,  // every parameter at once, as automation of all of them would
};

void markForRedraw(SynthEngine& engine, RepaintKind kind) {
  if (kind == RepaintFull) {
    engine.updateCounter = 1;
    return;
  }
  for (ControlNode* node = engine.controlList; node != nullptr; node = node->next) {
    switch (kind) {
      case RepaintOneKnob:
        if (node->param == 0 && node->kind == KindKnob) node->redraw = true;
        break;
      case RepaintWaveView:
        if (node->kind == KindWaveView) node->redraw = true;
        break;
      case RepaintAllKnobs:
        if (node->kind == KindKnob) node->redraw = true;
        break;
      case RepaintFull:
        break;
    }
  }
}

// The editor opened without a window and painted onto an image canvas the size of its window,
// as a host's paint would paint its back canvas.
void editorRepaint(benchmark::State& state, RepaintKind kind) {
  UnhostedEngine fixture(kBlockSize);
  SynthEngine& engine = fixture.engine;
  UnhostedOwner owner;
  qorGui editor(owner, engine);
  editor.open(nullptr);
  ImageCanvas canvas(fixture.width(), fixture.height());
  // The opening paints, which draw everything, are not the ones measured.
  while (engine.updateCounter > 0)
    editor.paint(canvas);
  editor.paint(canvas);
  for (auto _ : state) {
    markForRedraw(engine, kind);
    editor.paint(canvas);
    benchmark::ClobberMemory();
  }
  editor.close();
}

BENCHMARK_CAPTURE(editorRepaint, full, RepaintFull)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(editorRepaint, one_knob, RepaintOneKnob)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(editorRepaint, wave_view, RepaintWaveView)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(editorRepaint, all_knobs, RepaintAllKnobs)->Unit(benchmark::kMicrosecond);

// Bytes in use on the heap, the large blocks malloc maps on their own included.
double heapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks) + double(info.hblkhd);
}

intptr_t VST_CALL plainHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct InstanceBytes {
  double constructed;  // after the entry point returned the instance
  double started;      // after open, rate, block size and resume, before any audio
  double leftAfterClose;
};

// One instance made through the entry point with a host callback that allocates nothing, so that
// every byte counted is the plug-in's.
InstanceBytes measureInstance(VstPluginMainProc entry) {
  InstanceBytes bytes{};
  const double before = heapBytes();
  AEffect* effect = entry(&plainHost);
  bytes.constructed = heapBytes() - before;
  if (effect == nullptr) return bytes;
  effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kSampleRate);
  effect->dispatcher(effect, effSetBlockSize, 0, kBlockSize, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  bytes.started = heapBytes() - before;
  effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  bytes.leftAfterClose = heapBytes() - before;
  return bytes;
}

// Heap bytes per instance, as counters: the first instance in the process (which may also make
// what the module keeps for all of them) and a later one. The time is of no interest.
void instanceMemory(benchmark::State& state) {
  if (!module().ok()) {
    state.SkipWithError(("cannot load the plug-in: " + module().error()).c_str());
    return;
  }
  InstanceBytes first{}, later{};
  for (auto _ : state) {
    first = measureInstance(module().entry());
    later = measureInstance(module().entry());
  }
  const auto bytes = [](double value) {
    return benchmark::Counter(value, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  };
  state.counters["first_constructed_B"] = bytes(first.constructed);
  state.counters["first_started_B"] = bytes(first.started);
  state.counters["constructed_B"] = bytes(later.constructed);
  state.counters["started_B"] = bytes(later.started);
  state.counters["kept_after_close_B"] = bytes(later.leftAfterClose);
}

BENCHMARK(instanceMemory)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return runBenchmarks(argc, argv);
}
