// An editor on a bare engine, with an owner of the tests' own and the fake window system: what
// the editor tests open, press and paint without a host or an X server.
#pragma once

#include <gtest/gtest.h>

#include "editor/controls.h"
#include "editor/qor_gui.h"
#include "tests/editor_fake_platform.h"
#include "tests/engine_fixture.h"

// Counts the engine changes the editor brackets and checks that they never nest, nor begin inside
// a look (the look's turn is not re-entrant).
class FakeOwner : public EditorOwner {
 public:
  bool ready() const override { return isReady; }
  void beginChange() override {
    EXPECT_FALSE(inChange) << "an engine change began inside another";
    EXPECT_FALSE(inLook) << "an engine change began inside a look";
    inChange = true;
    ++changes;
  }
  void endChange() override {
    EXPECT_TRUE(inChange);
    inChange = false;
  }
  void beginLook() override {
    if (inChange) return;
    EXPECT_FALSE(inLook) << "a look began inside another";
    inLook = true;
  }
  void endLook() override {
    if (!inChange) inLook = false;
  }
  void patchChanged() override {
    EXPECT_TRUE(inChange) << "the memo must be dropped inside the change";
    ++memoDrops;
  }

  bool isReady = true;
  bool inChange = false;
  bool inLook = false;
  int changes = 0;
  int memoDrops = 0;
};

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() {
    engine().paramValues = values_;
    FakeDialogs::reset();
  }
  ~EditorTest() override { engine().paramValues = nullptr; }

  SynthEngine& engine() { return bare_.engine; }
  EngineState& state() { return bare_.state(); }
  PatchRecord& patch() { return bare_.patch(); }
  ControlNode& knob(int param) { return state().paramControls[param]; }
  ControlNode& extra(int which) { return state().extraControls[which]; }
  float& value(int param) { return engine().paramValues[param]; }

  FakeWindow& open() {
    gui.open(&parent_);
    return *FakeWindow::current;
  }

  // Centre of a control in window pixels.
  static int midX(const ControlNode& c) { return c.x + c.width / 2; }
  static int midY(const ControlNode& c) { return c.y + c.height / 2; }

  TestEngine bare_;
  float values_[kParameterCount] = {};
  FakeOwner owner;
  qorGui gui{owner, bare_.engine};

 private:
  int parent_ = 0;
};
