// The editor end to end on Win32, through the built DLL as a host drives it: effEditOpen into a
// top-level window of the test's own, the window class and the child windows as the system sees
// them, the picture read back from the screen, a knob dragged and buttons clicked with mouse
// messages while the host's message loop runs, the name edited in the edit child, and close.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <commdlg.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/editor_pixels.h"
#include "tests/plugin_fixture.h"
#include "tests/win32_host_window.h"

namespace {

constexpr int kWidth = kEditorWidth;
constexpr int kHeight = kEditorHeight;
constexpr int kPumpRounds = 200;
// Rounds given to messages whose effect a test cannot see (it checks that nothing happened).
constexpr int kSettleRounds = 10;
constexpr const char* kParentClass = "KestruneTestParent";
constexpr int kSecondTop = 400;  // where a second editor's parent sits in the host's frame

// The host's top-level window, made once: each editor's parent is a child of it, as in hosts
// that give a plug-in a pane of their own frame.
HWND hostFrame = nullptr;

// Every control of the layout, in window coordinates.
constexpr POINT kKnob0 = {30, 50};      // knob 0 spans (4, 24) to (60, 80)
constexpr POINT kKnob5 = {330, 50};     // knob 5 spans (304, 24) to (360, 80)
constexpr POINT kWaveType = {30, 160};  // the wave-type button spans (8, 134) to (56, 182)
constexpr POINT kNameBox = {450, 224};  // the name box spans (364, 214) to (540, 234)
constexpr POINT kEmpty = {300, 105};    // between the controls
constexpr POINT kSave = {510, 12};      // the Save button spans (484, 2) to (540, 22)
constexpr POINT kLoad = {510, 34};      // the Load button spans (484, 24) to (540, 44)
constexpr int kWaveTypeParameter = 8;
constexpr intptr_t kPatchBytes = 240;
constexpr size_t kPatchNameOffset = 44;
constexpr size_t kPatchNameBytes = 24;

// A round of a host's loop: the messages, then the editor's idle.
void pumpOnce(HostedEffect& fx) {
  dispatchMessages();
  fx.dispatch(effEditIdle);
}

std::string className(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The class name the editor's library gives its windows: the effect name and the module handle.
std::string expectedClassName(HMODULE module) {
  char name[128];
  std::snprintf(name, sizeof name, "VST_qor006(Kestrune)_%X",
                unsigned(reinterpret_cast<uintptr_t>(module)));
  return name;
}

// One instance, a parent window in the host's frame, and the editor in it.
class HostedEditor {
 public:
  explicit HostedEditor(int top = 0) : fx(pluginModule()) {
    fx.start(kTestRate, kTestBlock);
    parent =
        CreateWindowExA(0, kParentClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, top,
                        kWidth, kHeight, hostFrame, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~HostedEditor() {
    close();
    if (IsWindow(parent)) DestroyWindow(parent);
  }
  HostedEditor(const HostedEditor&) = delete;
  HostedEditor& operator=(const HostedEditor&) = delete;

  bool open() { return fx.dispatch(effEditOpen, 0, 0, parent) == 1; }
  void close() { fx.dispatch(effEditClose); }

  HWND editorWindow() const { return FindWindowExA(parent, nullptr, nullptr, nullptr); }
  HWND editField() const { return FindWindowExA(editorWindow(), nullptr, "edit", nullptr); }

  float parameter(int index) { return fx.effect()->getParameter(fx.effect(), index); }

  // A press, optional moves with the button held, and a release, as the system posts them.
  void drag(POINT from, std::initializer_list<POINT> moves) {
    const HWND window = editorWindow();
    PostMessageA(window, WM_MOUSEMOVE, 0, point(from));
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(from));
    POINT last = from;
    for (POINT move : moves) {
      PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point(move));
      last = move;
    }
    PostMessageA(window, WM_LBUTTONUP, 0, point(last));
  }
  void click(POINT at) { drag(at, {}); }
  // What the system posts for a quick second click in a class that asks for double clicks.
  void doubleClick(POINT at) {
    click(at);
    const HWND window = editorWindow();
    PostMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, point(at));
    PostMessageA(window, WM_LBUTTONUP, 0, point(at));
  }

  // The current patch's name, as its state chunk holds it.
  std::string patchName() {
    void* data = nullptr;
    if (fx.dispatch(effGetChunk, 0, 0, &data) != kPatchBytes || data == nullptr) return "?";
    const char* name = static_cast<const char*>(data) + kPatchNameOffset;
    return std::string(name, strnlen(name, kPatchNameBytes));
  }

  HostedEffect fx;
  HWND parent = nullptr;
};

// Runs the message loop and the editors' idle until done holds; answers done().
bool pumpUntil(const std::function<bool()>& done, std::initializer_list<HostedEditor*> editors) {
  for (int round = 0; round < kPumpRounds && !done(); ++round) {
    for (HostedEditor* editor : editors)
      pumpOnce(editor->fx);
  }
  return done();
}

void settle(std::initializer_list<HostedEditor*> editors) {
  for (int round = 0; round < kSettleRounds; ++round) {
    for (HostedEditor* editor : editors)
      pumpOnce(editor->fx);
  }
}

// Pumps until the editor's window shows the whole editor; answers the picture.
std::vector<uint32_t> shownEditor(HostedEditor& editor) {
  std::vector<uint32_t> pixels;
  pumpUntil(
      [&] {
        pixels = capture(editor.editorWindow());
        return showsEditor(pixels);
      },
      {&editor});
  return pixels;
}

// Answers the system's file dialog of this thread as a user would, as soon as it is shown: types
// a name and confirms, or cancels. Remembers the dialog's title and filter.
class DialogAnswer {
 public:
  // An empty name cancels.
  explicit DialogAnswer(std::string name) : name(std::move(name)) {
    current = this;
    hook = SetWindowsHookExA(WH_CBT, &DialogAnswer::watch, nullptr, GetCurrentThreadId());
  }
  ~DialogAnswer() {
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    current = nullptr;
  }
  DialogAnswer(const DialogAnswer&) = delete;
  DialogAnswer& operator=(const DialogAnswer&) = delete;

  bool hooked() const { return hook != nullptr; }
  int shown = 0;
  std::string title;
  std::string filter;
  std::string folder;

 private:
  // The dialog's file name box and its file type list.
  static constexpr int kFileNameBox = 0x47C;
  static constexpr int kFileTypeList = 0x470;

  // Once the dialog is about to show, the answer waits for its loop to run: only then has it
  // filled its controls.
  static LRESULT CALLBACK watch(int code, WPARAM wParam, LPARAM lParam) {
    DialogAnswer* self = current;
    const auto window = reinterpret_cast<HWND>(wParam);
    char kind[16] = {};
    if (code == HCBT_ACTIVATE && self != nullptr && self->dialog == nullptr &&
        GetClassNameA(window, kind, sizeof kind) > 0 && std::strcmp(kind, "#32770") == 0) {
      self->dialog = window;
      self->timer = SetTimer(nullptr, 0, 0, &DialogAnswer::answer);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static void CALLBACK answer(HWND, UINT, UINT_PTR, DWORD) {
    DialogAnswer* self = current;
    if (self == nullptr || self->dialog == nullptr) return;
    KillTimer(nullptr, self->timer);
    const HWND window = self->dialog;
    self->dialog = nullptr;
    ++self->shown;
    char text[128] = {};
    GetWindowTextA(window, text, sizeof text);
    self->title = text;
    text[0] = 0;
    if (SendDlgItemMessageA(window, kFileTypeList, CB_GETLBTEXTLEN, 0, 0) < LRESULT(sizeof text))
      SendDlgItemMessageA(window, kFileTypeList, CB_GETLBTEXT, 0, LPARAM(text));
    self->filter = text;
    char path[MAX_PATH] = {};
    SendMessageA(window, CDM_GETFOLDERPATH, sizeof path, LPARAM(path));
    self->folder = path;
    if (self->name.empty()) {
      PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    } else {
      SetDlgItemTextA(window, kFileNameBox, self->name.c_str());
      PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
  }

  static inline DialogAnswer* current = nullptr;
  std::string name;
  HHOOK hook = nullptr;
  HWND dialog = nullptr;
  UINT_PTR timer = 0;
};

// The folder of the library behind the editor's window class, as the loader names it.
std::string libraryFolder(HostedEditor& editor) {
  const auto module =
      reinterpret_cast<HMODULE>(GetClassLongPtrA(editor.editorWindow(), GCLP_HMODULE));
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, sizeof path);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/"));
}

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

class Win32EditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    hostFrame = createHostFrame(kParentClass, "Kestrune test host", kWidth, kSecondTop + kHeight);
  }
  static void TearDownTestSuite() {
    DestroyWindow(hostFrame);
    hostFrame = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(hostFrame, nullptr);
    ASSERT_TRUE(pluginModule().ok()) << pluginModule().error();
  }
};

TEST_F(Win32EditorTest, TheEditorIsAChildWindowOfItsOwnClassWithAnEditChild) {
  HostedEditor editor;
  ASSERT_NE(editor.parent, nullptr);
  ERect* rect = nullptr;
  ASSERT_EQ(editor.fx.dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, kWidth);
  EXPECT_EQ(rect->bottom - rect->top, kHeight);

  ASSERT_TRUE(editor.open());
  const HWND window = editor.editorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), editor.parent);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right - client.left, kWidth);
  EXPECT_EQ(client.bottom - client.top, kHeight);
  const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  char title[16] = {};
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Window");
  EXPECT_NE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);

  // The class belongs to the library that holds the entry point, and is named after it.
  const auto module = reinterpret_cast<HMODULE>(GetClassLongPtrA(window, GCLP_HMODULE));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")),
            reinterpret_cast<void*>(pluginModule().entry()));
  const std::string name = className(window);
  EXPECT_EQ(name, expectedClassName(module));
  WNDCLASSEXA registered{};
  registered.cbSize = sizeof registered;
  ASSERT_TRUE(GetClassInfoExA(module, name.c_str(), &registered));
  EXPECT_EQ(registered.style, UINT(CS_GLOBALCLASS | CS_DBLCLKS));
  EXPECT_EQ(registered.cbClsExtra, 32);
  EXPECT_EQ(registered.cbWndExtra, 32);
  EXPECT_EQ(registered.hbrBackground, GetStockObject(WHITE_BRUSH));

  // The edit child is there from the start, empty-sized until the name box is pressed.
  const HWND field = editor.editField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(GetDlgCtrlID(field), 1);
  RECT fieldRect{};
  GetClientRect(field, &fieldRect);
  EXPECT_EQ(fieldRect.right, 0);
  EXPECT_EQ(fieldRect.bottom, 0);

  // Closed, the window and its class are gone; opened again, both are back.
  editor.close();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(editor.editorWindow(), nullptr);
  EXPECT_FALSE(GetClassInfoExA(module, name.c_str(), &registered));
  ASSERT_TRUE(editor.open());
  ASSERT_NE(editor.editorWindow(), nullptr);
  EXPECT_EQ(className(editor.editorWindow()), name);
  EXPECT_TRUE(showsEditor(shownEditor(editor)));
}

TEST_F(Win32EditorTest, AKnobDraggedWithTheMouseChangesItsParameter) {
  HostedEditor editor;
  editor.fx.effect()->setParameter(editor.fx.effect(), 0, 0.5f);
  ASSERT_TRUE(editor.open());
  const std::vector<uint32_t> before = shownEditor(editor);
  ASSERT_TRUE(showsEditor(before));
  const float start = editor.parameter(0);

  // Up by 20 pixels is a tenth of the knob's range.
  editor.drag(kKnob0, {{kKnob0.x, kKnob0.y - 20}});
  ASSERT_TRUE(pumpUntil([&] { return editor.parameter(0) != start; }, {&editor}));
  EXPECT_EQ(GetCapture(), nullptr);

  // The same value sent by a host to a fresh instance reads back identically.
  HostedEffect reference(pluginModule());
  reference.effect()->setParameter(reference.effect(), 0, start + 0.1f);
  EXPECT_EQ(editor.parameter(0), reference.effect()->getParameter(reference.effect(), 0));

  // Moves after the release change nothing.
  const float dragged = editor.parameter(0);
  PostMessageA(editor.editorWindow(), WM_MOUSEMOVE, 0, point({kKnob0.x, kKnob0.y + 30}));
  settle({&editor});
  EXPECT_EQ(editor.parameter(0), dragged);

  // Down and to the left lowers it again; a diagonal follows its larger part.
  editor.drag(kKnob0, {{kKnob0.x - 3, kKnob0.y + 10}});
  ASSERT_TRUE(pumpUntil([&] { return editor.parameter(0) != dragged; }, {&editor}));
  EXPECT_LT(editor.parameter(0), dragged);
  reference.effect()->setParameter(reference.effect(), 0, editor.parameter(0));
  const float lowered = editor.parameter(0);

  // Reopened, the editor shows the same controls with the new value: the knob's picture differs
  // from the one before the drags, the rest of the editor does not.
  editor.close();
  ASSERT_TRUE(editor.open());
  const std::vector<uint32_t> reopened = shownEditor(editor);
  ASSERT_TRUE(showsEditor(reopened));
  EXPECT_EQ(editor.parameter(0), lowered);
  const PixelDifferences differences = knob0Differences(before, reopened);
  EXPECT_GT(differences.inside, 0);
  EXPECT_EQ(differences.outside, 0);
}

// Shift counts as the message says, whatever the keyboard's state when the editor handles it.
TEST_F(Win32EditorTest, ShiftIsTakenFromTheMessage) {
  HostedEditor editor;
  editor.fx.effect()->setParameter(editor.fx.effect(), 0, 0.5f);
  ASSERT_TRUE(editor.open());
  const HWND window = editor.editorWindow();
  const float start = editor.parameter(0);
  ASSERT_GE(GetKeyState(VK_SHIFT), 0);
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(kKnob0));
  PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, point({kKnob0.x, kKnob0.y - 20}));
  PostMessageA(window, WM_LBUTTONUP, MK_SHIFT, point({kKnob0.x, kKnob0.y - 20}));
  ASSERT_TRUE(pumpUntil([&] { return editor.parameter(0) != start; }, {&editor}));
  // A fifth of the 0.1 that 20 pixels make without Shift.
  EXPECT_NEAR(editor.parameter(0) - start, 0.02f, 1e-5f);
}

// The host or a dialog takes the mouse in the middle of a gesture, or the button's release goes
// astray: the drag ends there, later moves change nothing, and a release that comes after all
// starts no command.
TEST_F(Win32EditorTest, AGestureEndsWhenTheCaptureOrTheButtonIsGone) {
  HostedEditor editor;
  editor.fx.effect()->setParameter(editor.fx.effect(), 0, 0.5f);
  ASSERT_TRUE(editor.open());
  const HWND window = editor.editorWindow();
  const auto dragThenStop = [&](const std::function<void()>& stop) {
    const float start = editor.parameter(0);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(kKnob0));
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point({kKnob0.x, kKnob0.y - 20}));
    EXPECT_TRUE(pumpUntil([&] { return editor.parameter(0) != start; }, {&editor}));
    const float dragged = editor.parameter(0);
    stop();
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, point({kKnob0.x, kKnob0.y - 40}));
    PostMessageA(window, WM_MOUSEMOVE, 0, point({kKnob0.x, kKnob0.y - 60}));
    settle({&editor});
    EXPECT_EQ(editor.parameter(0), dragged);
    PostMessageA(window, WM_LBUTTONUP, 0, point({kKnob0.x, kKnob0.y - 60}));
    settle({&editor});
  };
  const auto hostTakesTheMouse = [&] {
    EXPECT_EQ(GetCapture(), window);
    SetCapture(editor.parent);
    ReleaseCapture();
  };
  {
    SCOPED_TRACE("the capture taken");
    dragThenStop(hostTakesTheMouse);
  }
  {
    SCOPED_TRACE("a move without the button");
    dragThenStop([&] {
      PostMessageA(window, WM_MOUSEMOVE, 0, point({kKnob0.x, kKnob0.y - 30}));
      settle({&editor});
    });
  }

  DialogAnswer answer("");
  ASSERT_TRUE(answer.hooked());
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, point(kSave));
  settle({&editor});
  hostTakesTheMouse();
  PostMessageA(window, WM_LBUTTONUP, 0, point(kSave));
  settle({&editor});
  EXPECT_EQ(answer.shown, 0);
}

TEST_F(Win32EditorTest, ADoubleClickActsAsOneClick) {
  HostedEditor doubled;
  HostedEditor single(kSecondTop);
  ASSERT_TRUE(doubled.open());
  ASSERT_TRUE(single.open());
  const float start = single.parameter(kWaveTypeParameter);

  single.click(kWaveType);
  settle({&single});
  const float oneStep = single.parameter(kWaveTypeParameter);
  ASSERT_NE(oneStep, start);
  single.click(kWaveType);
  settle({&single});
  const float twoSteps = single.parameter(kWaveTypeParameter);
  ASSERT_NE(twoSteps, oneStep);

  // A click and then a double click step the wave type twice, not three times.
  doubled.click(kWaveType);
  doubled.doubleClick(kWaveType);
  settle({&doubled});
  EXPECT_EQ(doubled.parameter(kWaveTypeParameter), twoSteps);
}

TEST_F(Win32EditorTest, TheNameIsEditedInTheEditChild) {
  HostedEditor editor;
  ASSERT_TRUE(editor.open());
  const std::string before = editor.patchName();
  ASSERT_FALSE(before.empty());
  const HWND field = editor.editField();
  ASSERT_NE(field, nullptr);

  // Pressed, the name box opens the edit child over itself, holding the name.
  editor.click(kNameBox);
  settle({&editor});
  RECT fieldRect{};
  GetWindowRect(field, &fieldRect);
  MapWindowPoints(nullptr, editor.editorWindow(), reinterpret_cast<POINT*>(&fieldRect), 2);
  EXPECT_EQ(fieldRect.left, 364);
  EXPECT_EQ(fieldRect.top, 214);
  EXPECT_EQ(fieldRect.right - fieldRect.left, 176);
  EXPECT_EQ(fieldRect.bottom - fieldRect.top, 20);
  char shown[64] = {};
  GetWindowTextA(field, shown, sizeof shown);
  EXPECT_EQ(before, shown);

  // What is typed becomes the name at the next press elsewhere, cut to what a name holds, and
  // the field goes out of sight.
  SetWindowTextA(field, "A name much longer than a patch holds");
  EXPECT_EQ(editor.patchName(), before);
  editor.click(kEmpty);
  settle({&editor});
  EXPECT_EQ(editor.patchName(), "A name much longer than");
  GetWindowRect(field, &fieldRect);
  MapWindowPoints(nullptr, editor.editorWindow(), reinterpret_cast<POINT*>(&fieldRect), 2);
  EXPECT_GE(fieldRect.left, kWidth);

  // Enter ends the edit as that press did, and the keyboard leaves the field with it. The keys
  // go where the system sends them, to the window with the focus.
  editor.click(kNameBox);
  settle({&editor});
  ASSERT_EQ(GetFocus(), field) << "the field takes the keyboard when it opens";
  SetWindowTextA(field, "");
  for (const char c : std::string("Mine"))
    PostMessageA(GetFocus(), WM_CHAR, WPARAM(c), 1);
  settle({&editor});
  EXPECT_EQ(editor.patchName(), "A name much longer than");
  PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageA(GetFocus(), WM_CHAR, '\r', 1);
  settle({&editor});
  EXPECT_EQ(editor.patchName(), "Mine");
  GetWindowRect(field, &fieldRect);
  MapWindowPoints(nullptr, editor.editorWindow(), reinterpret_cast<POINT*>(&fieldRect), 2);
  EXPECT_GE(fieldRect.left, kWidth);
  EXPECT_NE(GetFocus(), field);
}

TEST_F(Win32EditorTest, TwoEditorsShareTheClassAndKeepTheirOwnEffects) {
  HostedEditor first;
  HostedEditor second(kSecondTop);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(second.open());
  ASSERT_NE(first.editorWindow(), nullptr);
  ASSERT_NE(second.editorWindow(), nullptr);
  const std::string name = className(first.editorWindow());
  EXPECT_EQ(className(second.editorWindow()), name);
  EXPECT_TRUE(showsEditor(shownEditor(first)));
  EXPECT_TRUE(showsEditor(shownEditor(second)));

  // A drag in one editor reaches only its own instance.
  const float firstStart = first.parameter(5);
  const float secondStart = second.parameter(5);
  first.drag(kKnob5, {{kKnob5.x, kKnob5.y - 20}});
  EXPECT_TRUE(pumpUntil([&] { return first.parameter(5) != firstStart; }, {&first, &second}));
  settle({&first, &second});
  EXPECT_EQ(second.parameter(5), secondStart);

  // Closing one leaves the class and the other editor working.
  const auto module =
      reinterpret_cast<HMODULE>(GetClassLongPtrA(second.editorWindow(), GCLP_HMODULE));
  first.close();
  EXPECT_EQ(first.editorWindow(), nullptr);
  WNDCLASSEXA registered{};
  registered.cbSize = sizeof registered;
  EXPECT_TRUE(GetClassInfoExA(module, name.c_str(), &registered));
  second.drag(kKnob5, {{kKnob5.x, kKnob5.y - 10}});
  EXPECT_TRUE(pumpUntil([&] { return second.parameter(5) != secondStart; }, {&second}));
  EXPECT_GT(second.parameter(5), secondStart);
}

TEST_F(Win32EditorTest, AHostThatDestroysItsWindowFirstCanStillClose) {
  HostedEditor editor;
  ASSERT_TRUE(editor.open());
  const HWND window = editor.editorWindow();
  ASSERT_NE(window, nullptr);
  const auto module = reinterpret_cast<HMODULE>(GetClassLongPtrA(window, GCLP_HMODULE));
  const std::string name = className(window);
  DestroyWindow(editor.parent);
  EXPECT_FALSE(IsWindow(window));
  // Repaint requests between the two find nothing to paint and do no harm.
  editor.fx.effect()->setParameter(editor.fx.effect(), 0, 0.25f);
  settle({&editor});
  editor.close();
  WNDCLASSEXA registered{};
  registered.cbSize = sizeof registered;
  EXPECT_FALSE(GetClassInfoExA(module, name.c_str(), &registered));
}

TEST_F(Win32EditorTest, SaveAndLoadGoThroughTheSystemsFileDialogs) {
  HostedEditor editor;
  ASSERT_TRUE(editor.open());
  ASSERT_TRUE(showsEditor(shownEditor(editor)));
  char folder[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  // Named without an extension: the dialog adds the patch files' own.
  const std::string chosen = std::string(folder) + "kestrune-editor-test";
  const std::string saved = chosen + ".bin";
  DeleteFileA(saved.c_str());

  {
    DialogAnswer answer(chosen);
    ASSERT_TRUE(answer.hooked());
    editor.click(kSave);
    settle({&editor});
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.title, "Save Patch file");
    EXPECT_EQ(answer.filter, "Patch file(*.bin)");
    EXPECT_EQ(answer.folder, libraryFolder(editor));
  }
  void* chunk = nullptr;
  const intptr_t chunkSize = editor.fx.dispatch(effGetChunk, 0, 0, &chunk);
  ASSERT_EQ(chunkSize, kPatchBytes);
  const std::vector<char> bytes = fileBytes(saved);
  ASSERT_EQ(bytes.size(), size_t(kPatchBytes)) << saved;
  EXPECT_EQ(std::memcmp(bytes.data(), chunk, size_t(kPatchBytes)), 0);

  // A cancelled Load changes nothing; a Load of the saved file brings its patch back.
  const float savedLevel = editor.parameter(0);
  editor.fx.effect()->setParameter(editor.fx.effect(), 0, 0.9f);
  const float changed = editor.parameter(0);
  ASSERT_NE(changed, savedLevel);
  {
    DialogAnswer answer("");
    editor.click(kLoad);
    settle({&editor});
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.title, "Load Patch file");
  }
  EXPECT_EQ(editor.parameter(0), changed);
  {
    DialogAnswer answer(saved);
    editor.click(kLoad);
    settle({&editor});
    EXPECT_EQ(answer.shown, 1);
  }
  EXPECT_EQ(editor.parameter(0), savedLevel);
  DeleteFileA(saved.c_str());
}

// A host that never sends effEditIdle: the dialog is modal, and Save and Load are carried out
// when it returns.
TEST_F(Win32EditorTest, SaveAndLoadNeedNoIdleCall) {
  HostedEditor editor;
  ASSERT_TRUE(editor.open());
  char folder[MAX_PATH] = {};
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  const std::string saved = std::string(folder) + "kestrune-no-idle.bin";
  DeleteFileA(saved.c_str());
  const auto clickWithoutIdle = [&](POINT at, const std::string& choice) {
    DialogAnswer answer(choice);
    ASSERT_TRUE(answer.hooked());
    editor.click(at);
    for (int round = 0; round < kSettleRounds; ++round)
      dispatchMessages();
    EXPECT_EQ(answer.shown, 1);
  };

  clickWithoutIdle(kSave, saved);
  void* chunk = nullptr;
  ASSERT_EQ(editor.fx.dispatch(effGetChunk, 0, 0, &chunk), kPatchBytes);
  const std::vector<char> bytes = fileBytes(saved);
  ASSERT_EQ(bytes.size(), size_t(kPatchBytes)) << saved;
  EXPECT_EQ(std::memcmp(bytes.data(), chunk, size_t(kPatchBytes)), 0);

  const float savedLevel = editor.parameter(0);
  editor.fx.effect()->setParameter(editor.fx.effect(), 0, 0.9f);
  ASSERT_NE(editor.parameter(0), savedLevel);
  clickWithoutIdle(kLoad, saved);
  EXPECT_EQ(editor.parameter(0), savedLevel);
  DeleteFileA(saved.c_str());
}

}  // namespace
