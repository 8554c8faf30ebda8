// The editor end to end under a private X server, through the built module as a host drives it:
// effEditOpen into a parent window, a knob dragged with real pointer events while the host calls
// effEditIdle, the parameter read back through the effect record, close and reopen, and two
// editors at once. The screen is read back with XGetImage.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/editor_pixels.h"
#include "tests/plugin_fixture.h"
#include "tests/xvfb_environment.h"
// Last: the X headers define macros that clash with names in the headers above.
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = kEditorWidth;
constexpr int kHeight = kEditorHeight;
constexpr int kIdleRounds = 500;
// Rounds given to events whose effect a test cannot see (it checks that nothing happened).
constexpr int kSettleRounds = 20;

// The window's pixels as 0x00BBGGRR, row by row; empty when the window cannot be read.
std::vector<uint32_t> capture(Window window) {
  XImage* image = XGetImage(testDisplay(), window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned long rgb = XGetPixel(image, x, y);
      pixels.push_back(uint32_t(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)));
    }
  }
  XDestroyImage(image);
  return pixels;
}

// One effect, its parent window and its editor, driven as a host does.
class HostedEditor {
 public:
  explicit HostedEditor(int top = 0) : fx(pluginModule()) {
    fx.start(kTestRate, kTestBlock);
    parent = createParentWindow(kWidth, kHeight);
    if (top != 0) {
      XMoveWindow(testDisplay(), parent, 0, top);
      XSync(testDisplay(), False);
    }
  }
  ~HostedEditor() {
    close();
    destroyParentWindow(parent);
  }

  bool open() {
    return fx.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(parent))) == 1;
  }
  void close() { fx.dispatch(effEditClose); }
  void idle() { fx.dispatch(effEditIdle); }

  Window editorWindow() const { return onlyChild(parent); }

  float parameter(int index) { return fx.effect()->getParameter(fx.effect(), index); }

  HostedEffect fx;
  Window parent = 0;
};

// Calls every editor's idle until done holds, serving the server in between; answers done().
bool idleUntil(const std::function<bool()>& done, std::initializer_list<HostedEditor*> editors) {
  for (int round = 0; round < kIdleRounds && !done(); ++round) {
    XSync(testDisplay(), False);
    for (HostedEditor* editor : editors)
      editor->idle();
  }
  return done();
}

void settle(std::initializer_list<HostedEditor*> editors) {
  for (int round = 0; round < kSettleRounds; ++round) {
    XSync(testDisplay(), False);
    for (HostedEditor* editor : editors)
      editor->idle();
  }
}

// Idles until the editor's window shows the whole editor; answers the picture.
std::vector<uint32_t> shownEditor(HostedEditor& editor) {
  std::vector<uint32_t> pixels;
  idleUntil(
      [&] {
        const Window window = editor.editorWindow();
        pixels = window != 0 ? capture(window) : std::vector<uint32_t>{};
        return showsEditor(pixels);
      },
      {&editor});
  return pixels;
}

class EditorX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    ASSERT_TRUE(pluginModule().ok()) << pluginModule().error();
  }
};

TEST_F(EditorX11Test, AKnobDraggedWithThePointerChangesItsParameter) {
  HostedEditor editor;
  ERect* rect = nullptr;
  ASSERT_EQ(editor.fx.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, kWidth);
  EXPECT_EQ(rect->bottom - rect->top, kHeight);

  editor.fx.effect()->setParameter(editor.fx.effect(), 0, 0.5f);
  ASSERT_TRUE(editor.open());
  const Window window = editor.editorWindow();
  ASSERT_NE(window, 0u);
  const std::vector<uint32_t> before = shownEditor(editor);
  ASSERT_TRUE(showsEditor(before));
  const float start = editor.parameter(0);

  // Knob 0 spans (4, 24) to (60, 80). Up by 20 pixels is a tenth of its range.
  fakePointerMove(window, 30, 50);
  fakeButton(true);
  fakePointerMove(window, 30, 30);
  ASSERT_TRUE(idleUntil([&] { return editor.parameter(0) != start; }, {&editor}));
  fakeButton(false);

  // The same value sent by a host to a fresh effect reads back identically.
  HostedEffect reference(pluginModule());
  reference.effect()->setParameter(reference.effect(), 0, start + 0.1f);
  EXPECT_EQ(editor.parameter(0), reference.effect()->getParameter(reference.effect(), 0));

  // The moves after the release change nothing.
  const float dragged = editor.parameter(0);
  fakePointerMove(window, 30, 80);
  settle({&editor});
  EXPECT_EQ(editor.parameter(0), dragged);

  // Reopened, the editor shows the same controls with the dragged value: the knob's picture
  // differs from the one before the drag, the rest of the editor does not.
  editor.close();
  EXPECT_EQ(editor.editorWindow(), 0u);
  ASSERT_TRUE(editor.open());
  const std::vector<uint32_t> reopened = shownEditor(editor);
  ASSERT_TRUE(showsEditor(reopened));
  EXPECT_EQ(editor.parameter(0), dragged);
  const PixelDifferences differences = differencesAround(before, reopened, 4, 24, 60, 80);
  EXPECT_GT(differences.inside, 0);
  EXPECT_EQ(differences.outside, 0);

  editor.close();
  ASSERT_TRUE(editor.open());
  EXPECT_EQ(shownEditor(editor), reopened);
}

// The host hides its window in the middle of a drag, which ends the pointer grab: the button comes
// up where the editor cannot see it, and the pointer coming back over the editor drags nothing.
TEST_F(EditorX11Test, ADragWhoseGrabEndedStops) {
  HostedEditor editor;
  ASSERT_TRUE(editor.open());
  const Window window = editor.editorWindow();
  ASSERT_TRUE(showsEditor(shownEditor(editor)));
  const float start = editor.parameter(0);
  fakePointerMove(window, 30, 50);
  fakeButton(true);
  fakePointerMove(window, 30, 40);
  ASSERT_TRUE(idleUntil([&] { return editor.parameter(0) != start; }, {&editor}));
  const float dragged = editor.parameter(0);

  XUnmapWindow(testDisplay(), editor.parent);
  XSync(testDisplay(), False);
  fakePointerMove(window, kWidth + 100, 0);
  fakeButton(false);
  XMapWindow(testDisplay(), editor.parent);
  settle({&editor});
  fakePointerMove(window, 30, 10);
  fakePointerMove(window, 40, 10);
  settle({&editor});
  EXPECT_EQ(editor.parameter(0), dragged);
}

TEST_F(EditorX11Test, TwoEditorsOpenAtOnce) {
  HostedEditor first;
  HostedEditor second(400);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  ASSERT_NE(first.editorWindow(), 0u);
  ASSERT_NE(second.editorWindow(), 0u);
  EXPECT_TRUE(showsEditor(shownEditor(first)));
  EXPECT_TRUE(showsEditor(shownEditor(second)));

  // A drag in one editor reaches only its own effect.
  const float firstStart = first.parameter(5);
  const float secondStart = second.parameter(5);
  fakePointerMove(first.editorWindow(), 330, 50);  // knob 5 spans (304, 24) to (360, 80)
  fakeButton(true);
  fakePointerMove(first.editorWindow(), 330, 30);
  EXPECT_TRUE(idleUntil([&] { return first.parameter(5) != firstStart; }, {&first, &second}));
  fakeButton(false);
  settle({&first, &second});
  EXPECT_EQ(second.parameter(5), secondStart);

  // Closing one leaves the other working.
  first.close();
  EXPECT_EQ(first.editorWindow(), 0u);
  ASSERT_NE(second.editorWindow(), 0u);
  fakePointerMove(second.editorWindow(), 330, 50);
  fakeButton(true);
  fakePointerMove(second.editorWindow(), 330, 40);
  EXPECT_TRUE(idleUntil([&] { return second.parameter(5) != secondStart; }, {&second}));
  fakeButton(false);
  settle({&second});
}

}  // namespace
