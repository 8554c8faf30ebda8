// The VST 3 bundle's editor under a private X server, as a VST 3 host drives it: a view made by
// the controller, given the host's frame and run loop, attached to the host's parent window at its
// fixed size and idled by the run loop's timer, and a knob dragged with real pointer events
// reaching the host's handler as an edit with values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/plugin_fixture.h"
#include "tests/xvfb_environment.h"
#include "tools/vst3_host/vst3_host.h"

namespace {

constexpr int kIdleRounds = 500;
constexpr int32_t kBlock = 512;

const Vst3Module& vst3Module() {
  static const Vst3Module module(KESTRUNE_VST3_BUNDLE);
  return module;
}

// Runs the run loop's timers until done holds, serving the server in between.
bool timersUntil(Vst3Instance& plugin, const std::function<bool()>& done) {
  for (int round = 0; round < kIdleRounds && !done(); ++round) {
    XSync(testDisplay(), False);
    plugin.runTimers();
  }
  return done();
}

bool heard(const std::vector<Vst3Edit>& edits, Vst3Edit::Kind kind, vst3::ParamId id) {
  for (const Vst3Edit& edit : edits)
    if (edit.kind == kind && edit.id == id) return true;
  return false;
}

class Vst3EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    ASSERT_TRUE(vst3Module().ok()) << vst3Module().error();
  }
};

// Only a view embedded in an X11 window, of one fixed size, and one at a time; a view is refused
// a parent without the host's run loop, which would leave it never idled.
TEST_F(Vst3EditorTest, OneFixedEmbeddedX11ViewAtATime) {
  Vst3Instance plugin(vst3Module());
  vst3::IEditController& controller = *plugin.controller();
  EXPECT_EQ(controller.createView("another"), nullptr);
  vst3::IPlugView* view = controller.createView(vst3::kEditorViewName);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(controller.createView(vst3::kEditorViewName), nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowId), vst3::kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(vst3::kPlatformTypeHwnd), vst3::kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported("NSView"), vst3::kResultFalse);
  vst3::ViewRect size = {};
  ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
  EXPECT_EQ(size.right - size.left, 544);
  EXPECT_EQ(size.bottom - size.top, 316);
  EXPECT_EQ(view->canResize(), vst3::kResultFalse);
  vst3::ViewRect wish = {10, 20, 700, 500};
  ASSERT_EQ(view->checkSizeConstraint(&wish), vst3::kResultTrue);
  EXPECT_EQ(wish.right - wish.left, 544);
  EXPECT_EQ(wish.bottom - wish.top, 316);
  const Window parent = createParentWindow(544, 316);
  EXPECT_NE(view->attached(reinterpret_cast<void*>(parent), vst3::kPlatformTypeX11EmbedWindowId),
            vst3::kResultOk);
  XSync(testDisplay(), False);
  EXPECT_EQ(onlyChild(parent), 0u);
  view->release();
  // The view gone, another may come.
  ASSERT_TRUE(plugin.openEditor(parent));
  EXPECT_EQ(plugin.timerCount(), 1u);
  EXPECT_TRUE(timersUntil(plugin, [&] { return onlyChild(parent) != 0; }));
  plugin.closeEditor();
  EXPECT_EQ(plugin.timerCount(), 0u);
  XSync(testDisplay(), False);
  EXPECT_EQ(onlyChild(parent), 0u);
  destroyParentWindow(parent);
}

// A knob dragged reaches the host as an edit: begin, values, end, the last value the one the
// controller answers; the host sending the values back through process changes nothing. Keep,
// which changes the patch where no parameter shows it, marks the project dirty.
TEST_F(Vst3EditorTest, AKnobDraggedReachesTheHostAsAnEditAndKeepMarksTheProjectDirty) {
  Vst3Instance plugin(vst3Module());
  ASSERT_TRUE(plugin.start(kTestRate, kBlock));
  const Window parent = createParentWindow(544, 316);
  ASSERT_TRUE(plugin.openEditor(parent));
  Window window = 0;
  ASSERT_TRUE(timersUntil(plugin, [&] { return (window = onlyChild(parent)) != 0; }));
  const double start = plugin.controller()->getParamNormalized(0);

  // Knob 0 spans (4, 24) to (60, 80); dragged up, its value rises.
  fakePointerMove(window, 30, 50);
  fakeButton(true);
  fakePointerMove(window, 30, 40);
  fakePointerMove(window, 30, 30);
  ASSERT_TRUE(
      timersUntil(plugin, [&] { return plugin.controller()->getParamNormalized(0) != start; }));
  fakeButton(false);
  ASSERT_TRUE(timersUntil(plugin, [&] { return heard(plugin.edits(), Vst3Edit::kEnd, 0); }));
  const std::vector<Vst3Edit> edits = plugin.edits();
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.front().kind, Vst3Edit::kBegin);
  EXPECT_EQ(edits.back().kind, Vst3Edit::kEnd);
  for (size_t k = 1; k + 1 < edits.size(); ++k) {
    EXPECT_EQ(edits[k].kind, Vst3Edit::kPerform);
    EXPECT_EQ(edits[k].id, 0u);
  }
  const double last = edits[edits.size() - 2].value;
  EXPECT_GT(last, start);
  EXPECT_EQ(plugin.controller()->getParamNormalized(0), last);

  Vst3Block block;
  for (const Vst3Edit& edit : edits)
    if (edit.kind == Vst3Edit::kPerform) block.point(edit.id, 0, edit.value);
  std::vector<float> left(kBlock), right(kBlock);
  ASSERT_EQ(plugin.process(left.data(), right.data(), kBlock, block), vst3::kResultOk);
  EXPECT_EQ(plugin.controller()->getParamNormalized(0), last);

  EXPECT_EQ(plugin.dirtyMarks(), 0);
  // Keep spans (484, 46) to (540, 66).
  fakePointerMove(window, 510, 56);
  fakeButton(true);
  fakeButton(false);
  EXPECT_TRUE(timersUntil(plugin, [&] { return plugin.dirtyMarks() > 0; }));
  plugin.closeEditor();
  destroyParentWindow(parent);
}

}  // namespace
