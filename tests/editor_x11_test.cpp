// The editor end to end under a private X server, through the built module as a host drives it:
// effEditOpen into a parent window, a knob dragged with real pointer events while the host calls
// effEditIdle, the parameter read back through the effect record, close and reopen, two editors
// at once, and Save and Load through the desktop's portal. The screen is read back with XGetImage.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/patch_record.h"
#include "tests/editor_pixels.h"
#include "tests/plugin_fixture.h"
#include "tests/session_bus.h"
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

// One instance, its parent window and its editor, driven as a host does.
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

  // The same value sent by a host to a fresh instance reads back identically.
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
  const PixelDifferences differences = knob0Differences(before, reopened);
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
  // For the host, the gesture ended with the drag.
  const std::vector<HostedEffect::ParameterNews> news = editor.fx.parameterNews();
  ASSERT_FALSE(news.empty());
  EXPECT_EQ(news.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(news.back().opcode, audioMasterEndEdit);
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

  // A drag in one editor reaches only its own instance.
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

using News = HostedEffect::ParameterNews;

// The news of one parameter from its first gesture on: begin, at least one value, end.
bool isOneGesture(const std::vector<News>& news, int32_t param) {
  std::vector<int32_t> opcodes;
  for (const News& n : news)
    if (n.index == param && n.opcode != audioMasterUpdateDisplay) opcodes.push_back(n.opcode);
  if (opcodes.size() < 3 || opcodes.front() != audioMasterBeginEdit ||
      opcodes.back() != audioMasterEndEdit)
    return false;
  for (size_t i = 1; i + 1 < opcodes.size(); ++i)
    if (opcodes[i] != audioMasterAutomate) return false;
  return true;
}

bool heard(const std::vector<News>& news, int32_t opcode, int32_t param) {
  for (const News& n : news)
    if (n.opcode == opcode && n.index == param) return true;
  return false;
}

std::vector<unsigned char> chunkOf(HostedEffect& fx) {
  void* data = nullptr;
  const intptr_t size = fx.dispatch(effGetChunk, 0, 0, &data);
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(bytes, bytes + size);
}

// Drags from the centre of a control by dy pixels (up for a negative dy) and lets go, idling
// until the host has heard the gesture end.
void drag(HostedEditor& editor, int x, int y, int dy, int32_t param) {
  const Window window = editor.editorWindow();
  fakePointerMove(window, x, y);
  fakeButton(true);
  for (int step = 1; step <= 4; ++step)
    fakePointerMove(window, x, y + dy * step / 4);
  fakeButton(false);
  idleUntil([&] { return heard(editor.fx.parameterNews(), audioMasterEndEdit, param); }, {&editor});
}

// What the host hears of the editor's changes: every drag and click a gesture with its values,
// an envelope set's pitch values a request to read all parameters again. A host answering each
// value by setting it again (as some do, from inside the call) neither hangs nor changes what
// the drags make of the patch.
TEST_F(EditorX11Test, TheHostHearsEveryChangeTheEditorMakes) {
  std::vector<unsigned char> edited[2];
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "a host that sets each announced value again" : "a host that listens");
    HostedEditor editor;
    editor.fx.setEchoAutomation(echo);
    ASSERT_TRUE(editor.open());
    ASSERT_TRUE(showsEditor(shownEditor(editor)));

    drag(editor, 30, 50, -20, 0);  // knob 0 (Level), a tenth of its range up
    std::vector<News> news = editor.fx.parameterNews();
    EXPECT_TRUE(isOneGesture(news, 0));
    // The last value the host heard is the one it reads back, and the one it would play back.
    ASSERT_FALSE(news.empty());
    const News& last = news[news.size() - 2];
    ASSERT_EQ(last.opcode, audioMasterAutomate);
    HostedEffect reference(pluginModule());
    reference.effect()->setParameter(reference.effect(), 0, last.value);
    EXPECT_EQ(editor.parameter(0), reference.effect()->getParameter(reference.effect(), 0));
    EXPECT_FALSE(heard(news, audioMasterUpdateDisplay, 0));

    editor.fx.clearParameterNews();
    fakePointerMove(editor.editorWindow(), 32, 158);  // the wave-type button
    fakeButton(true);
    fakeButton(false);
    idleUntil([&] { return heard(editor.fx.parameterNews(), audioMasterEndEdit, 8); }, {&editor});
    EXPECT_TRUE(isOneGesture(editor.fx.parameterNews(), 8));

    editor.fx.clearParameterNews();
    drag(editor, 32, 264, -60, 17);  // the envelope set moves the three pitch values
    news = editor.fx.parameterNews();
    EXPECT_TRUE(isOneGesture(news, 17));
    EXPECT_TRUE(heard(news, audioMasterUpdateDisplay, 0));
    edited[echo] = chunkOf(editor.fx);
  }
  EXPECT_EQ(edited[0], edited[1]);
}

// Host automation shows at the editor's next idle, and the partial repaint that shows it draws
// exactly what a full repaint (a fresh open) of the same state draws.
TEST_F(EditorX11Test, HostChangesShowAtTheNextIdleAsAFullRepaintWouldDrawThem) {
  HostedEditor editor;
  ASSERT_TRUE(editor.open());
  std::vector<uint32_t> shown = shownEditor(editor);
  ASSERT_TRUE(showsEditor(shown));
  AEffect* fx = editor.fx.effect();
  for (int32_t param = 0; param < 24; ++param) {
    for (const float v : {0.9f, 0.2f}) {
      SCOPED_TRACE(::testing::Message() << "parameter " << param << " at " << v);
      // As a host automating every block sends it, many times over.
      for (int i = 0; i < 8; ++i)
        fx->setParameter(fx, param, v);
      settle({&editor});
      const std::vector<uint32_t> partial = capture(editor.editorWindow());
      editor.close();
      ASSERT_TRUE(editor.open());
      const std::vector<uint32_t> full = shownEditor(editor);
      ASSERT_TRUE(showsEditor(full));
      ASSERT_EQ(differencesAround(partial, full, -1, -1, -1, -1).outside, 0);
    }
  }
  // A program the host selects, and a chunk it restores, show at the next idle as well.
  HostedEffect other(pluginModule());
  other.setProgram(12);
  std::vector<unsigned char> chunk = chunkOf(other);
  for (const bool byChunk : {false, true}) {
    SCOPED_TRACE(byChunk ? "setChunk" : "setProgram");
    if (byChunk) {
      editor.fx.setProgram(0);
      settle({&editor});
      editor.fx.dispatch(effSetChunk, 0, intptr_t(chunk.size()), chunk.data());
    } else {
      editor.fx.setProgram(12);
    }
    settle({&editor});
    const std::vector<uint32_t> shownNow = capture(editor.editorWindow());
    editor.close();
    ASSERT_TRUE(editor.open());
    const std::vector<uint32_t> full = shownEditor(editor);
    EXPECT_EQ(differencesAround(shownNow, full, -1, -1, -1, -1).outside, 0);
    EXPECT_GT(differencesAround(shown, full, -1, -1, -1, -1).outside, 0);
  }
}

// A name being edited when the host selects another program (or restores a chunk) is abandoned:
// the next click does not write the old name into the new patch.
TEST_F(EditorX11Test, AHostProgramChangeAbandonsTheNameEdit) {
  HostedEffect reference(pluginModule());
  reference.setProgram(5);
  const std::vector<unsigned char> program5 = chunkOf(reference);
  for (const bool byChunk : {false, true}) {
    SCOPED_TRACE(byChunk ? "setChunk" : "setProgram");
    HostedEditor editor;
    ASSERT_TRUE(editor.open());
    ASSERT_TRUE(showsEditor(shownEditor(editor)));
    fakePointerMove(editor.editorWindow(), 450, 224);  // the name box
    fakeButton(true);
    fakeButton(false);
    settle({&editor});
    if (byChunk) {
      std::vector<unsigned char> bytes = program5;
      editor.fx.dispatch(effSetChunk, 0, intptr_t(bytes.size()), bytes.data());
    } else {
      editor.fx.setProgram(5);
    }
    // A click elsewhere, which ends an edit.
    fakePointerMove(editor.editorWindow(), 300, 105);
    fakeButton(true);
    fakeButton(false);
    settle({&editor});
    EXPECT_EQ(chunkOf(editor.fx), program5);
  }
}

// Enter ends a name edit as a click elsewhere does: the name is taken as typed and the field goes.
TEST_F(EditorX11Test, EnterTakesTheTypedNameAndClosesTheField) {
  const auto nameIn = [](const std::vector<unsigned char>& chunk) {
    const char* name =
        reinterpret_cast<const char*>(chunk.data()) + offsetof(PatchRecord, patchName);
    return std::string(name, strnlen(name, kPatchNameBytes));
  };
  HostedEditor editor;
  ASSERT_TRUE(editor.open());
  ASSERT_TRUE(showsEditor(shownEditor(editor)));
  const std::string before = nameIn(chunkOf(editor.fx));
  const Window field = onlyChild(editor.editorWindow());
  ASSERT_NE(field, 0u);
  const auto fieldShown = [&] {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(testDisplay(), field, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  };
  fakePointerMove(editor.editorWindow(), 450, 224);  // the name box
  fakeButton(true);
  fakeButton(false);
  ASSERT_TRUE(idleUntil(fieldShown, {&editor}));

  fakeKeyStroke(XK_x);
  fakeKeyStroke(XK_y);
  settle({&editor});
  EXPECT_EQ(nameIn(chunkOf(editor.fx)), before) << "taken before the edit ended";
  fakeKeyStroke(XK_Return);
  EXPECT_TRUE(idleUntil([&] { return nameIn(chunkOf(editor.fx)) == before + "xy"; }, {&editor}))
      << nameIn(chunkOf(editor.fx));
  EXPECT_TRUE(idleUntil([&] { return !fieldShown(); }, {&editor}));
}

// A desktop without zenity or kdialog: Save and Load go through the file chooser portal (a fake
// one on a private session bus, the only session bus the module can reach). Save writes the patch
// where the user chose, with the extension added; Load reads a patch file in.
TEST_F(EditorX11Test, SaveAndLoadGoThroughTheDesktopPortal) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "kestrune-portal-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const char* given = std::getenv("PATH");
  const std::string path = given ? given : "";
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string savedAddress = address ? address : "";
  {
    SessionBus bus;
    if (!bus.start(folder, path)) {
      fs::remove_all(folder);
      GTEST_SKIP() << "no dbus-daemon to run a session bus";
    }
    setenv("PATH", folder.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    const fs::path answer = folder / "answer";
    const auto answerWith = [&](const fs::path& file) {
      std::ofstream(answer) << "0\nfile://" << file.string() << "\n";
    };
    answerWith(folder / "saved");
    ASSERT_TRUE(bus.startPortal(KESTRUNE_FAKE_PORTAL, answer, folder / "record"));

    HostedEditor editor;
    ASSERT_TRUE(editor.open());
    ASSERT_TRUE(showsEditor(shownEditor(editor)));
    // The portal answers from other processes; the bound only ends a test that gets no answer.
    const auto idleUntilAnswered = [&](const std::function<bool()>& done) {
      for (long round = 0; round < 1000000 && !done(); ++round) {
        sched_yield();
        editor.idle();
      }
      return done();
    };
    const auto click = [&](int x, int y) {
      fakePointerMove(editor.editorWindow(), x, y);
      fakeButton(true);
      fakeButton(false);
      XSync(testDisplay(), False);
    };
    const auto bytesOf = [](const fs::path& file) {
      std::ifstream in(file, std::ios::binary);
      return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    };

    // Save spans (484, 2) to (540, 22); Load, below it, (484, 24) to (540, 44). A patch file is
    // 240 bytes.
    const fs::path saved = folder / "saved.bin";
    click(512, 12);
    ASSERT_TRUE(idleUntilAnswered([&] { return bytesOf(saved).size() == 240u; }));
    EXPECT_EQ(bytesOf(saved), chunkOf(editor.fx));

    HostedEffect reference(pluginModule());
    reference.setProgram(5);
    const std::vector<unsigned char> program5 = chunkOf(reference);
    ASSERT_NE(chunkOf(editor.fx), program5);
    const fs::path loaded = folder / "program 5.bin";
    std::ofstream(loaded, std::ios::binary)
        .write(reinterpret_cast<const char*>(program5.data()), std::streamsize(program5.size()));
    answerWith(folder / "program%205.bin");
    click(512, 34);
    EXPECT_TRUE(idleUntilAnswered([&] { return chunkOf(editor.fx) == program5; }));
  }
  setenv("PATH", path.c_str(), 1);
  if (address) {
    setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  fs::remove_all(folder);
}

}  // namespace
