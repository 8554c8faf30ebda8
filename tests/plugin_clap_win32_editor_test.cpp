// The CLAP module's editor on Win32, as a CLAP host on Windows drives it: created for the win32
// api, embedded in the host's parent window at its fixed size, driven by the host's message loop
// alone (no host timer), and a knob dragged with mouse messages reaching the host as a gesture
// with values, handed out at the next flush.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/clap_fixture.h"
#include "tests/editor_pixels.h"
#include "tests/plugin_fixture.h"
#include "tests/win32_host_window.h"

namespace {

constexpr int kWidth = kEditorWidth;
constexpr int kHeight = kEditorHeight;
constexpr int kPumpRounds = 200;
// The longest wait for the next message in one round: a bound, so that a failure cannot hang.
constexpr DWORD kMessageWaitMs = 100;
constexpr const char* kParentClass = "KestruneClapTestParent";
constexpr POINT kKnob0 = {30, 50};  // knob 0 spans (4, 24) to (60, 80)

// Runs the host's message loop, with a flush after each round of messages, until done holds;
// between rounds it waits for the next message, the editor's timer among them.
bool pumpUntil(ClapInstance& plugin, const std::function<bool()>& done) {
  ClapEventList none;
  for (int round = 0; round < kPumpRounds && !done(); ++round) {
    dispatchMessages();
    plugin.flush(none);
    if (done()) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kMessageWaitMs, QS_ALLINPUT);
  }
  return done();
}

// One plug-in and a parent window in the host's frame for its editor.
class HostedEditor {
 public:
  explicit HostedEditor(HWND frame) : plugin(clapModule()) {
    parent = CreateWindowExA(0, kParentClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             kWidth, kHeight, frame, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~HostedEditor() {
    plugin.closeEditor();
    if (IsWindow(parent)) DestroyWindow(parent);
  }
  HostedEditor(const HostedEditor&) = delete;
  HostedEditor& operator=(const HostedEditor&) = delete;

  bool open() { return plugin.openEditor(reinterpret_cast<uintptr_t>(parent)); }
  HWND editorWindow() const { return FindWindowExA(parent, nullptr, nullptr, nullptr); }

  // Pumps until the editor's window shows the whole editor; answers the picture.
  std::vector<uint32_t> shown() {
    std::vector<uint32_t> pixels;
    pumpUntil(plugin, [&] {
      pixels = capture(editorWindow());
      return showsEditor(pixels);
    });
    return pixels;
  }

  ClapInstance plugin;
  HWND parent = nullptr;
};

class ClapWin32EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame = createHostFrame(kParentClass, "Kestrune CLAP test host", kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    DestroyWindow(frame);
    frame = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(clapModule().ok()) << clapModule().error();
  }

  static inline HWND frame = nullptr;
};

TEST_F(ClapWin32EditorTest, OnlyAnEmbeddedWin32EditorIsOffered) {
  ClapInstance plugin(clapModule());
  expectOnlyEmbeddedEditor(plugin, "win32", "x11");
}

TEST_F(ClapWin32EditorTest, AKnobDraggedReachesTheHostAsAGestureWithValues) {
  HostedEditor editor(frame);
  ASSERT_NE(editor.parent, nullptr);
  ASSERT_TRUE(editor.open());
  ClapInstance& plugin = editor.plugin;
  // The message loop drives the editor: no timer is asked of the host.
  EXPECT_EQ(plugin.timerCount(), 0u);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(plugin.editorSize(width, height));
  EXPECT_EQ(width, uint32_t(kWidth));
  EXPECT_EQ(height, uint32_t(kHeight));
  const auto* gui = plugin.extension<clap_plugin_gui_t>(kClapExtGui);
  EXPECT_FALSE(gui->set_size(plugin.plugin(), 600, 400));
  EXPECT_TRUE(gui->set_size(plugin.plugin(), kWidth, kHeight));
  EXPECT_FALSE(gui->create(plugin.plugin(), "win32", false));

  const HWND window = editor.editorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), editor.parent);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, kWidth);
  EXPECT_EQ(client.bottom - client.top, kHeight);
  ASSERT_TRUE(showsEditor(editor.shown()));
  // Hidden, the window is out of sight; shown, it is back.
  ASSERT_TRUE(gui->hide(plugin.plugin()));
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_TRUE(gui->show(plugin.plugin()));
  EXPECT_TRUE(IsWindowVisible(window));
  ASSERT_TRUE(showsEditor(editor.shown()));

  // Up by 20 pixels is a tenth of the knob's range.
  const double start = plugin.value(0);
  PostMessageA(window, WM_MOUSEMOVE, 0, point(kKnob0));
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(kKnob0));
  PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point({kKnob0.x, kKnob0.y - 10}));
  PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point({kKnob0.x, kKnob0.y - 20}));
  PostMessageA(window, WM_LBUTTONUP, 0, point({kKnob0.x, kKnob0.y - 20}));
  ASSERT_TRUE(
      pumpUntil(plugin, [&] { return heard(plugin.news(), kClapEventParamGestureEnd, 0); }));
  EXPECT_NE(plugin.value(0), start);
  EXPECT_EQ(GetCapture(), nullptr);
  // Not processing: the plug-in asked the host for a flush.
  EXPECT_GT(plugin.flushRequests(), 0);

  expectGestureWithValues(plugin, 0);

  // Destroyed, the window is gone from the parent; created again, it is back.
  plugin.closeEditor();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(editor.editorWindow(), nullptr);
  ASSERT_TRUE(editor.open());
  EXPECT_TRUE(showsEditor(editor.shown()));
}

// A value the host sets shows on the knob with nothing but the host's message loop running.
TEST_F(ClapWin32EditorTest, TheHostsChangesShowWithOnlyTheMessageLoopRunning) {
  HostedEditor editor(frame);
  ASSERT_TRUE(editor.open());
  ClapInstance& plugin = editor.plugin;
  const std::vector<uint32_t> before = editor.shown();
  ASSERT_TRUE(showsEditor(before));

  clap_param_info_t info{};
  ASSERT_TRUE(plugin.parameterInfo(0, info));
  const double target = plugin.value(0) == info.max_value ? info.min_value : info.max_value;
  ClapEventList change;
  change.param(0, 0, target);
  plugin.flush(change);
  ASSERT_EQ(plugin.value(0), target);

  PixelDifferences differences;
  EXPECT_TRUE(pumpUntil(plugin, [&] {
    differences = knob0Differences(before, capture(editor.editorWindow()));
    return differences.inside > 0;
  }));
  EXPECT_EQ(differences.outside, 0);
}

// The host's window goes first: the editor's timer goes with it, and destroying the editor after
// is harmless.
TEST_F(ClapWin32EditorTest, AHostThatDestroysItsWindowFirstCanStillDestroyTheEditor) {
  HostedEditor editor(frame);
  ASSERT_TRUE(editor.open());
  ASSERT_TRUE(showsEditor(editor.shown()));
  const HWND window = editor.editorWindow();
  DestroyWindow(editor.parent);
  EXPECT_FALSE(IsWindow(window));
  ClapEventList change;
  change.param(0, 0, editor.plugin.value(0) + 1.0);
  editor.plugin.flush(change);
  dispatchMessages();
  editor.plugin.closeEditor();
  // The class went with the last window: another editor registers it afresh.
  HostedEditor next(frame);
  ASSERT_TRUE(next.open());
  EXPECT_TRUE(showsEditor(next.shown()));
}

}  // namespace
