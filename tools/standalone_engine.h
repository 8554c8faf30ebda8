// The tools' engine: an engine with no host and no window at 44.1 kHz on program 0, with the
// parameter cache the instrument keeps beside its engine. The editor's pictures are drawn from it
// and the benchmarks time it.
#pragma once

#include <cstdint>

#include "engine/synth_engine.h"

class StandaloneEngine {
 public:
  static constexpr float kStandardRate = 44100.0f;
  static constexpr int32_t kStandardBlock = 1024;

  explicit StandaloneEngine(int32_t blockSize = kStandardBlock) : engine(kStandardRate, blockSize) {
    engine.paramValues = paramValues_;
  }
  StandaloneEngine(const StandaloneEngine&) = delete;
  StandaloneEngine& operator=(const StandaloneEngine&) = delete;
  ~StandaloneEngine() { engine.paramValues = nullptr; }

  int width() const { return int(float(engine.editorWidth) * engine.editorScale); }
  int height() const { return int(float(engine.editorHeight) * engine.editorScale); }

  SynthEngine engine;

 private:
  float paramValues_[kParameterCount] = {};
};
