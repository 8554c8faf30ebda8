// The VST 3 bundle's editor on Win32, as a VST 3 host on Windows drives it: a view attached to the
// host's HWND at its fixed size, driven by the host's message loop alone (no run loop), and a knob
// dragged with mouse messages reaching the host's handler as an edit with values.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/editor_pixels.h"
#include "tests/plugin_fixture.h"
#include "tests/win32_host_window.h"
#include "tools/vst3_host/vst3_host.h"

namespace {

constexpr int kWidth = kEditorWidth;
constexpr int kHeight = kEditorHeight;
constexpr int kPumpRounds = 200;
// The longest wait for the next message in one round: a bound, so that a failure cannot hang.
constexpr DWORD kMessageWaitMs = 100;
constexpr const char* kParentClass = "KestruneVst3TestParent";
constexpr POINT kKnob0 = {30, 50};  // knob 0 spans (4, 24) to (60, 80)

const Vst3Module& vst3Module() {
  static const Vst3Module module(KESTRUNE_VST3_BUNDLE);
  return module;
}

// Runs the host's message loop until done holds, waiting for the next message between rounds.
bool pumpUntil(const std::function<bool()>& done) {
  for (int round = 0; round < kPumpRounds && !done(); ++round) {
    dispatchMessages();
    if (done()) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kMessageWaitMs, QS_ALLINPUT);
  }
  return done();
}

// One plug-in and a parent window in the host's frame for its view.
class HostedView {
 public:
  explicit HostedView(HWND frame) : plugin(vst3Module()) {
    parent = CreateWindowExA(0, kParentClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             kWidth, kHeight, frame, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~HostedView() {
    plugin.closeEditor();
    if (IsWindow(parent)) DestroyWindow(parent);
  }
  HostedView(const HostedView&) = delete;
  HostedView& operator=(const HostedView&) = delete;

  bool open() { return plugin.openEditor(reinterpret_cast<uintptr_t>(parent)); }
  HWND editorWindow() const { return FindWindowExA(parent, nullptr, nullptr, nullptr); }
  bool showsWholeEditor() {
    return pumpUntil([&] { return showsEditor(capture(editorWindow())); });
  }

  Vst3Instance plugin;
  HWND parent = nullptr;
};

class Vst3Win32EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frame = createHostFrame(kParentClass, "Kestrune VST 3 test host", kWidth, kHeight);
  }
  static void TearDownTestSuite() {
    DestroyWindow(frame);
    frame = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(vst3Module().ok()) << vst3Module().error();
  }

  static inline HWND frame = nullptr;
};

TEST_F(Vst3Win32EditorTest, AKnobDraggedReachesTheHostAsAnEdit) {
  HostedView view(frame);
  ASSERT_NE(view.parent, nullptr);
  ASSERT_TRUE(view.open());
  Vst3Instance& plugin = view.plugin;
  EXPECT_EQ(plugin.view()->isPlatformTypeSupported(vst3::kPlatformTypeHwnd), vst3::kResultTrue);
  EXPECT_EQ(plugin.view()->isPlatformTypeSupported(vst3::kPlatformTypeX11EmbedWindowId),
            vst3::kResultFalse);
  // The message loop drives the editor: no timer is asked of the host.
  EXPECT_EQ(plugin.timerCount(), 0u);
  const HWND window = view.editorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), view.parent);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, kWidth);
  EXPECT_EQ(client.bottom - client.top, kHeight);
  ASSERT_TRUE(view.showsWholeEditor());

  // Up by 20 pixels is a tenth of the knob's range.
  const double start = plugin.controller()->getParamNormalized(0);
  PostMessageA(window, WM_MOUSEMOVE, 0, point(kKnob0));
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(kKnob0));
  PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point({kKnob0.x, kKnob0.y - 10}));
  PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point({kKnob0.x, kKnob0.y - 20}));
  PostMessageA(window, WM_LBUTTONUP, 0, point({kKnob0.x, kKnob0.y - 20}));
  ASSERT_TRUE(pumpUntil(
      [&] { return !plugin.edits().empty() && plugin.edits().back().kind == Vst3Edit::kEnd; }));
  const std::vector<Vst3Edit> edits = plugin.edits();
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.front().kind, Vst3Edit::kBegin);
  EXPECT_EQ(edits[edits.size() - 2].kind, Vst3Edit::kPerform);
  EXPECT_NE(edits[edits.size() - 2].value, start);
  EXPECT_EQ(plugin.controller()->getParamNormalized(0), edits[edits.size() - 2].value);

  // Removed, the window is gone from the parent; attached again, it is back.
  plugin.closeEditor();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(view.editorWindow(), nullptr);
  ASSERT_TRUE(view.open());
  EXPECT_TRUE(view.showsWholeEditor());
}

// The host's window goes first: the editor's timer goes with it, and removing the view after is
// harmless.
TEST_F(Vst3Win32EditorTest, AHostThatDestroysItsWindowFirstCanStillRemoveTheView) {
  HostedView view(frame);
  ASSERT_TRUE(view.open());
  ASSERT_TRUE(view.showsWholeEditor());
  const HWND window = view.editorWindow();
  DestroyWindow(view.parent);
  EXPECT_FALSE(IsWindow(window));
  dispatchMessages();
  view.plugin.closeEditor();
  HostedView next(frame);
  ASSERT_TRUE(next.open());
  EXPECT_TRUE(next.showsWholeEditor());
}

}  // namespace
