// The editor with no host and no audio, for a program that draws it on its own (a picture of the
// editor, the program's icon, a timed repaint): an engine at 44.1 kHz on program 0 with the
// parameter cache a door keeps beside its engine, and an owner with nothing to exclude.
#pragma once

#include <cstdint>

#include "editor/editor_owner.h"
#include "engine/bare_engine.h"

class UnhostedEngine : public BareEngine {
 public:
  explicit UnhostedEngine(int32_t blockSize = kStandardBlock)
      : BareEngine(kStandardRate, blockSize) {
    engine.paramValues = paramValues_;
  }
  ~UnhostedEngine() { engine.paramValues = nullptr; }

  int width() const { return int(float(engine.editorWidth) * engine.editorScale); }
  int height() const { return int(float(engine.editorHeight) * engine.editorScale); }

 private:
  float paramValues_[kParameterCount] = {};
};

// One thread and no audio: nothing to exclude and no host memo to drop.
class UnhostedOwner : public EditorOwner {
 public:
  AudioEffect* effect() override { return nullptr; }
  bool ready() const override { return true; }
  void beginChange() override {}
  void endChange() override {}
  void beginLook() override {}
  void endLook() override {}
  void patchChanged() override {}
};
