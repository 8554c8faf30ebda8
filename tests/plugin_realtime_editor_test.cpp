// The audio thread keeps to its rules while the user interface works at full tilt: notes rendered
// on one thread, parameters and programs changed from another, and the editor open on the main
// thread, drawing every change and turning a knob under the pointer. Built with the realtime
// sanitizer, any allocation, lock or blocking call inside processEvents or processReplacing ends
// the program with a report; nothing there may wait.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "tests/plugin_fixture.h"
#include "tests/xvfb_environment.h"

namespace {

constexpr int kWidth = 544;
constexpr int kHeight = 316;
constexpr int kDrags = 40;
constexpr int kIdlesPerStep = 5;

class RealtimeEditorTest : public PluginTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    PluginTest::SetUp();
  }
};

TEST_F(RealtimeEditorTest, AudioRunsByTheRulesWhileTheEditorAndHostChangeTheSound) {
  AEffect* effect = record();
  const Window parent = createParentWindow(kWidth, kHeight);
  ASSERT_EQ(fx().dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(parent))), 1);
  const Window window = onlyChild(parent);
  ASSERT_NE(window, 0u);

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    AudioBlock block;
    VstEventList events(4);
    for (int i = 0; !stop.load(); ++i) {
      const uint8_t key = uint8_t(48 + i % 24);
      const MidiMessage notes[] = {{0, 0x90, key, 100},
                                   {200, 0x80, uint8_t(48 + (i + 12) % 24), 0},
                                   {300, 0xB0, 20, uint8_t(i % 128)}};
      block.send(effect, events.set(notes, 3));
      block.process(effect);
      if (!block.allFinite()) finite = false;
      blocks.fetch_add(1);
    }
  });
  std::thread host([&] {
    for (int i = 0; !stop.load(); ++i) {
      effect->setParameter(effect, i % 24, float(i % 11) / 10.0f);
      if (i % 50 == 0) fx().dispatch(effSetProgram, 0, (i / 50) % 96);
      std::this_thread::yield();
    }
  });

  // Knob 0 spans (4, 24) to (60, 80): dragged up and down, each step drawn.
  auto idle = [&] {
    for (int k = 0; k < kIdlesPerStep; ++k) {
      XSync(testDisplay(), False);
      fx().dispatch(effEditIdle);
    }
  };
  for (int drag = 0; drag < kDrags; ++drag) {
    fakePointerMove(window, 30, 50);
    fakeButton(true);
    idle();
    fakePointerMove(window, 30, drag % 2 == 0 ? 20 : 80);
    idle();
    fakeButton(false);
    idle();
  }
  // Closed and opened again while the sound goes on.
  fx().dispatch(effEditClose);
  ASSERT_EQ(fx().dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(parent))), 1);
  idle();

  stop = true;
  audio.join();
  host.join();
  fx().dispatch(effEditClose);
  destroyParentWindow(parent);
  EXPECT_TRUE(finite.load());
  EXPECT_GT(blocks.load(), 0);
}

}  // namespace
