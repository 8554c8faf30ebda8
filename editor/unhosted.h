// The editor with no host and no audio, for a program that draws it on its own (a picture of the
// editor, the program's icon, a timed repaint): an engine at 44.1 kHz on program 0 with the
// parameter cache a door keeps beside its engine, and an owner with nothing to exclude.
#pragma once

#include <cstdint>

#include "editor/editor_owner.h"
#include "engine/synth_engine.h"

class UnhostedEngine {
 public:
  static constexpr float kStandardRate = 44100.0f;
  static constexpr int32_t kStandardBlock = 1024;

  explicit UnhostedEngine(int32_t blockSize = kStandardBlock) : engine(kStandardRate, blockSize) {
    engine.paramValues = paramValues_;
  }
  UnhostedEngine(const UnhostedEngine&) = delete;
  UnhostedEngine& operator=(const UnhostedEngine&) = delete;
  ~UnhostedEngine() { engine.paramValues = nullptr; }

  int width() const { return int(float(engine.editorWidth) * engine.editorScale); }
  int height() const { return int(float(engine.editorHeight) * engine.editorScale); }

  SynthEngine engine;

 private:
  float paramValues_[kParameterCount] = {};
};

// One thread and no audio: nothing to exclude and no host memo to drop.
class UnhostedOwner : public EditorOwner {
 public:
  bool ready() const override { return true; }
  void beginChange() override {}
  void endChange() override {}
  void beginLook() override {}
  void endLook() override {}
  void patchChanged() override {}
};
