// An engine with no host and no window, with what the tests that check the engine's numbers
// directly do to it: programs, notes, and rendering in blocks.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/synth_engine.h"

class TestEngine {
 public:
  static constexpr float kStandardRate = 44100.0f;
  static constexpr int32_t kStandardBlock = 1024;

  explicit TestEngine(float rate = kStandardRate, int32_t blockSize = kStandardBlock)
      : engine(rate, blockSize) {}

  SynthEngine engine;

  EngineState& state() { return *engine.engineState; }
  PatchRecord& patch() { return engine.engineState->patch; }

  // Selects a program the way the host-facing change does.
  void selectProgram(int32_t program) {
    engine.setProgram(program);
    engine.currentProgram = program;
  }

  void noteOn(int note, int velocity = 100) {
    engine.midiEvent(0x90, int16_t(note), int16_t(velocity));
  }
  void noteOff(int note) { engine.midiEvent(0x80, int16_t(note), 0); }

  // Renders frames of audio in blocks of at most the block size; answers the left channel and
  // appends the right one to *right when given.
  std::vector<float> render(int frames, std::vector<float>* right = nullptr) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, int(engine.maxBlockSize));
      float* outputs[2] = {l.data() + done, r.data() + done};
      engine.render(outputs, n);
      done += n;
    }
    if (right != nullptr) right->insert(right->end(), r.begin(), r.end());
    return l;
  }

  // The playing voices sounding; and the tails, where stolen voices fade out.
  int activeVoices() const { return sounding(0, kVoiceCount); }
  int fadingTails() const { return sounding(kVoiceCount, kVoiceSlots); }

 private:
  int sounding(int from, int to) const {
    int active = 0;
    for (int v = from; v < to; ++v)
      active += engine.engineState->voices[v].state != VoiceIdle;
    return active;
  }
};
