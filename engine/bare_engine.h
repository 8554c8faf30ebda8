// A bare engine, set up as a door sets up its engine before init, with no host and no window:
// what the tools draw and time, and what the engine tests check directly. What each adds on top
// (a parameter cache, notes, rendering) is theirs.
#pragma once

#include <cstdint>

#include "engine/synth_engine.h"

class BareEngine {
 public:
  static constexpr float kStandardRate = 44100.0f;
  static constexpr int32_t kStandardBlock = 1024;

  explicit BareEngine(float rate = kStandardRate, int32_t blockSize = kStandardBlock) {
    engine.sampleRate = rate;
    engine.inverseSampleRate = 1.0f / rate;
    engine.maxBlockSize = blockSize;
    engine.hostFlags = kHostFlagReceiveEvents | kHostFlagReceiveMidi;
    engine.modulePath = modulePath_;
    engine.editorScale = 1.0f;
    engine.init();
  }
  ~BareEngine() { engine.shutdown(); }
  BareEngine(const BareEngine&) = delete;
  BareEngine& operator=(const BareEngine&) = delete;

  SynthEngine engine;

 private:
  char modulePath_[kModulePathBytes] = {};
};
