// The tools' engine: the bare engine (tools/bare_engine.h) at 44.1 kHz on program 0, with the
// parameter cache the effect object keeps beside its engine. The editor's pictures are drawn from
// it and the benchmarks time it.
#pragma once

#include <cstdint>

#include "tools/bare_engine.h"

class StandaloneEngine : public BareEngine {
 public:
  explicit StandaloneEngine(int32_t blockSize = kStandardBlock)
      : BareEngine(kStandardRate, blockSize) {
    engine.paramValues = paramValues_;
  }
  ~StandaloneEngine() { engine.paramValues = nullptr; }

  int width() const { return int(float(engine.editorWidth) * engine.editorScale); }
  int height() const { return int(float(engine.editorHeight) * engine.editorScale); }

 private:
  float paramValues_[kParameterCount] = {};
};
