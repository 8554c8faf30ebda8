// The CLAP module's editor under a private X server, as a CLAP host drives it: created for the x11
// api, embedded in the host's parent window at its fixed size, idled by the host's timer, and a
// knob dragged with real pointer events reaching the host as a gesture with values, handed out at
// the next flush (no audio running) or block.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/clap_fixture.h"
#include "tests/plugin_fixture.h"
#include "tests/xvfb_environment.h"

namespace {

constexpr int kIdleRounds = 500;
constexpr uint32_t kBlock = 512;

// Runs the host's timers and flushes until done holds, serving the server in between.
bool timersUntil(ClapInstance& plugin, const std::function<bool()>& done) {
  ClapEventList none;
  for (int round = 0; round < kIdleRounds && !done(); ++round) {
    XSync(testDisplay(), False);
    plugin.runTimers();
    plugin.flush(none);
  }
  return done();
}

class ClapEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    ASSERT_TRUE(clapModule().ok()) << clapModule().error();
  }
};

TEST_F(ClapEditorTest, OnlyAnEmbeddedX11EditorIsOffered) {
  ClapInstance plugin(clapModule());
  expectOnlyEmbeddedEditor(plugin, "x11", "win32");
}

// A parent that is no window (gone before the host handed it over) gets no editor, and the host
// hears so rather than a success with nothing on screen; a real parent then still takes it.
TEST_F(ClapEditorTest, AParentThatIsNoWindowIsRefused) {
  ClapInstance plugin(clapModule());
  const auto* gui = plugin.extension<clap_plugin_gui_t>(kClapExtGui);
  ASSERT_NE(gui, nullptr);
  ASSERT_TRUE(gui->create(plugin.plugin(), "x11", false));
  clap_window_t window = {};
  window.api = "x11";
  window.x11 = createParentWindow(544, 316);
  destroyParentWindow(window.x11);
  EXPECT_FALSE(gui->set_parent(plugin.plugin(), &window));
  EXPECT_FALSE(gui->show(plugin.plugin()));

  const Window parent = createParentWindow(544, 316);
  window.x11 = parent;
  ASSERT_TRUE(gui->set_parent(plugin.plugin(), &window));
  EXPECT_TRUE(gui->show(plugin.plugin()));
  EXPECT_TRUE(timersUntil(plugin, [&] { return onlyChild(parent) != 0; }));
  gui->destroy(plugin.plugin());
  destroyParentWindow(parent);
}

bool mapped(Window window) {
  XWindowAttributes attributes = {};
  return XGetWindowAttributes(testDisplay(), window, &attributes) &&
         attributes.map_state != IsUnmapped;
}

// Hidden, the editor's window is out of sight and no timer idles it; shown, both come back. Keep,
// which changes the patch where no parameter shows it, marks the host's state dirty.
TEST_F(ClapEditorTest, HiddenTheEditorIsUnmappedWithoutItsTimerAndKeepMarksTheStateDirty) {
  ClapInstance plugin(clapModule());
  const Window parent = createParentWindow(544, 316);
  ASSERT_TRUE(plugin.openEditor(parent));
  Window window = 0;
  ASSERT_TRUE(timersUntil(plugin, [&] { return (window = onlyChild(parent)) != 0; }));
  EXPECT_TRUE(mapped(window));
  const auto* gui = plugin.extension<clap_plugin_gui_t>(kClapExtGui);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(gui->hide(plugin.plugin()));
    XSync(testDisplay(), False);
    EXPECT_FALSE(mapped(window));
    EXPECT_EQ(plugin.timerCount(), 0u);
    ASSERT_TRUE(gui->show(plugin.plugin()));
    XSync(testDisplay(), False);
    EXPECT_TRUE(mapped(window));
    EXPECT_EQ(plugin.timerCount(), 1u);
  }

  EXPECT_EQ(plugin.dirtyMarks(), 0);
  // Keep spans (484, 46) to (540, 66).
  fakePointerMove(window, 510, 56);
  fakeButton(true);
  fakeButton(false);
  EXPECT_TRUE(timersUntil(plugin, [&] { return plugin.dirtyMarks() > 0; }));
  plugin.closeEditor();
  destroyParentWindow(parent);
}

TEST_F(ClapEditorTest, AKnobDraggedReachesTheHostAsAGestureWithValues) {
  ClapInstance plugin(clapModule());
  const Window parent = createParentWindow(544, 316);
  ASSERT_TRUE(plugin.openEditor(parent));
  EXPECT_EQ(plugin.timerCount(), 1u);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(plugin.editorSize(width, height));
  EXPECT_EQ(width, 544u);
  EXPECT_EQ(height, 316u);
  const auto* gui = plugin.extension<clap_plugin_gui_t>(kClapExtGui);
  EXPECT_FALSE(gui->set_size(plugin.plugin(), 600, 400));
  EXPECT_TRUE(gui->set_size(plugin.plugin(), 544, 316));
  // A second editor is refused while one is open.
  EXPECT_FALSE(gui->create(plugin.plugin(), "x11", false));

  Window window = 0;
  ASSERT_TRUE(timersUntil(plugin, [&] { return (window = onlyChild(parent)) != 0; }));
  const double start = plugin.value(0);

  // Knob 0 spans (4, 24) to (60, 80); dragged up, its value rises.
  fakePointerMove(window, 30, 50);
  fakeButton(true);
  fakePointerMove(window, 30, 40);
  fakePointerMove(window, 30, 30);
  ASSERT_TRUE(timersUntil(plugin, [&] { return plugin.value(0) != start; }));
  fakeButton(false);
  ASSERT_TRUE(
      timersUntil(plugin, [&] { return heard(plugin.news(), kClapEventParamGestureEnd, 0); }));
  // Not processing: the plug-in asked the host for a flush.
  EXPECT_GT(plugin.flushRequests(), 0);

  expectGestureWithValues(plugin, 0);

  plugin.closeEditor();
  EXPECT_EQ(plugin.timerCount(), 0u);
  XSync(testDisplay(), False);
  EXPECT_EQ(onlyChild(parent), 0u);
  // And it opens again.
  ASSERT_TRUE(plugin.openEditor(parent));
  ASSERT_TRUE(timersUntil(plugin, [&] { return onlyChild(parent) != 0; }));
  plugin.closeEditor();
  destroyParentWindow(parent);
}

// While audio runs, the news comes with the next block, and no flush is asked for.
TEST_F(ClapEditorTest, WhileProcessingTheNewsComesWithTheNextBlock) {
  ClapInstance plugin(clapModule());
  ASSERT_TRUE(plugin.start(kTestRate, kBlock));
  const Window parent = createParentWindow(544, 316);
  ASSERT_TRUE(plugin.openEditor(parent));
  std::vector<float> left(kBlock), right(kBlock);
  ClapEventList none;
  auto blocksUntil = [&](const std::function<bool()>& done) {
    for (int round = 0; round < kIdleRounds && !done(); ++round) {
      XSync(testDisplay(), False);
      plugin.runTimers();
      plugin.process(left.data(), right.data(), kBlock, none);
    }
    return done();
  };
  Window window = 0;
  ASSERT_TRUE(blocksUntil([&] { return (window = onlyChild(parent)) != 0; }));
  const double start = plugin.value(0);
  fakePointerMove(window, 30, 50);
  fakeButton(true);
  fakePointerMove(window, 30, 60);
  fakePointerMove(window, 30, 70);
  ASSERT_TRUE(blocksUntil([&] { return plugin.value(0) != start; }));
  fakeButton(false);
  blocksUntil([&] { return heard(plugin.news(), kClapEventParamGestureEnd, 0); });
  EXPECT_TRUE(heard(plugin.news(), kClapEventParamGestureBegin, 0));
  EXPECT_TRUE(heard(plugin.news(), kClapEventParamValue, 0));
  EXPECT_TRUE(heard(plugin.news(), kClapEventParamGestureEnd, 0));
  EXPECT_EQ(plugin.flushRequests(), 0);
  plugin.closeEditor();
  destroyParentWindow(parent);
}

}  // namespace
