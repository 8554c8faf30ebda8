// The engine a picture of the editor is drawn from: set up with the defaults the effect object
// gives its engine before init, on program 0, with no host and no window. Shared by the snapshot
// tools of each window system.
#pragma once

#include <cstdint>

#include "engine/synth_engine.h"

class SnapshotEngine {
 public:
  SnapshotEngine() {
    engine.sampleRate = kSampleRate;
    engine.inverseSampleRate = 1.0f / kSampleRate;
    engine.maxBlockSize = kBlockSize;
    engine.hostFlags = kHostFlagReceiveEvents | kHostFlagReceiveMidi;
    engine.modulePath = modulePath_;
    engine.editorScale = 1.0f;
    engine.init();
    engine.paramValues = paramValues_;
  }
  ~SnapshotEngine() {
    engine.paramValues = nullptr;
    engine.shutdown();
  }
  SnapshotEngine(const SnapshotEngine&) = delete;
  SnapshotEngine& operator=(const SnapshotEngine&) = delete;

  int width() const { return int(float(engine.editorWidth) * engine.editorScale); }
  int height() const { return int(float(engine.editorHeight) * engine.editorScale); }

  SynthEngine engine;

 private:
  static constexpr float kSampleRate = 44100.0f;
  static constexpr int32_t kBlockSize = 1024;

  char modulePath_[kModulePathBytes] = {};
  float paramValues_[kParameterCount] = {};
};
