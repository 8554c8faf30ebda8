// An engine of its own for the tools: set up as the effect object sets up its engine before init,
// at 44.1 kHz on program 0, with no host and no window. The editor's pictures are drawn from it
// and the benchmarks time it.
#pragma once

#include <cstdint>

#include "engine/synth_engine.h"

class StandaloneEngine {
 public:
  explicit StandaloneEngine(int32_t blockSize = 1024) {
    engine.sampleRate = kSampleRate;
    engine.inverseSampleRate = 1.0f / kSampleRate;
    engine.maxBlockSize = blockSize;
    engine.hostFlags = kHostFlagReceiveEvents | kHostFlagReceiveMidi;
    engine.modulePath = modulePath_;
    engine.editorScale = 1.0f;
    engine.init();
    engine.paramValues = paramValues_;
  }
  ~StandaloneEngine() {
    engine.paramValues = nullptr;
    engine.shutdown();
  }
  StandaloneEngine(const StandaloneEngine&) = delete;
  StandaloneEngine& operator=(const StandaloneEngine&) = delete;

  int width() const { return int(float(engine.editorWidth) * engine.editorScale); }
  int height() const { return int(float(engine.editorHeight) * engine.editorScale); }

  SynthEngine engine;

 private:
  static constexpr float kSampleRate = 44100.0f;

  char modulePath_[kModulePathBytes] = {};
  float paramValues_[kParameterCount] = {};
};
