// The editor window on Win32: a child of the host's window in a window class of the library's
// own, painted from an off-screen bitmap drawn with GDI, with mouse input, the name box's edit
// child, file drops and the system's file dialogs. The host's message loop drives it all.
#include <windows.h>
// After windows.h, which they build on.
#include <commdlg.h>
#include <ole2.h>
#include <shellapi.h>
#include <versionhelpers.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/editor_window.h"
#include "platform/win32/gdi_canvas.h"

namespace {

constexpr UINT kClassStyle = CS_GLOBALCLASS | CS_DBLCLKS;
constexpr int kExtraBytes = 32;  // per class and per window; nothing is kept there
constexpr DWORD kWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr const char* kWindowTitle = "Window";
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
constexpr int kEditId = 1;

// For a client that names no class of its own.
constexpr const char* kDefaultClassName = "KestruneEditor";

// The file name buffer of the dialogs: a path of at most 259 characters and its terminator.
#ifdef _WIN64
static_assert(sizeof(OPENFILENAMEA) == 152, "the dialogs take the record's full form");
#endif

HINSTANCE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&thisModule), &module);
  return module;
}

// The window class is registered while any window of this library exists and unregistered with
// the last one: a global class left behind would name a window procedure in a library the host
// may unload. Registration fails harmlessly where another copy of the class already exists.
std::mutex classLock;
int windowsAlive = 0;
char registeredClass[kWindowClassNameBytes] = {};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK editProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam);

void classWindowCreated(const char* name) {
  const std::lock_guard<std::mutex> lock(classLock);
  if (windowsAlive++ > 0) return;
  std::snprintf(registeredClass, sizeof registeredClass, "%s", name);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = kClassStyle;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.cbClsExtra = kExtraBytes;
  windowClass.cbWndExtra = kExtraBytes;
  windowClass.hInstance = thisModule();
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = registeredClass;
  RegisterClassExA(&windowClass);
}

void classWindowGone() {
  const std::lock_guard<std::mutex> lock(classLock);
  if (--windowsAlive > 0) return;
  UnregisterClassA(registeredClass, thisModule());
}

// The editor window whose message is being handled on this thread, if any: a file dialog started
// from a click belongs to the window clicked.
thread_local HWND handlingWindow = nullptr;

class HandlingWindow {
 public:
  explicit HandlingWindow(HWND window) : before(handlingWindow) { handlingWindow = window; }
  ~HandlingWindow() { handlingWindow = before; }
  HandlingWindow(const HandlingWindow&) = delete;
  HandlingWindow& operator=(const HandlingWindow&) = delete;

 private:
  HWND before;
};

class Win32Window final : public EditorWindow {
 public:
  Win32Window(int width, int height, WindowClient& client)
      : width(width), height(height), client(client) {
    // The dialogs' shell views and file drops want OLE on the thread that owns the window. A
    // thread already set up otherwise keeps its way, and then it is not ours to undo.
    oleStarted = SUCCEEDED(OleInitialize(nullptr));
  }

  ~Win32Window() override {
    back.reset();
    if (backDC != nullptr) {
      SelectObject(backDC, originalBitmap);
      DeleteDC(backDC);
    }
    if (backBitmap != nullptr) DeleteObject(backBitmap);
    if (window != nullptr && !gone) {
      // Whatever arrives while the window goes finds no editor and is left to the system.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      if (edit != nullptr) SetWindowLongPtrA(edit, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    if (classUsed) classWindowGone();
    if (oleStarted) OleUninitialize();
  }

  // The window inside parent, with its edit child and its off-screen bitmap; false when the
  // system refuses the window.
  bool create(HWND parent, const char* className) {
    classWindowCreated(className);
    classUsed = true;
    const DWORD extendedStyle = IsWindowsVistaOrGreater() ? WS_EX_COMPOSITED : 0;
    // The creation message inside this call stores the object and makes the edit child.
    window = CreateWindowExA(extendedStyle, className, kWindowTitle, kWindowStyle, 0, 0, width,
                             height, parent, nullptr, thisModule(), this);
    if (window == nullptr) return false;

    HDC screen = GetDC(window);
    backBitmap = CreateCompatibleBitmap(screen, width, height);
    backDC = CreateCompatibleDC(nullptr);
    ReleaseDC(window, screen);
    if (backBitmap == nullptr || backDC == nullptr) return false;
    originalBitmap = SelectObject(backDC, backBitmap);
    back = std::make_unique<GdiCanvas>(backDC);
    InvalidateRect(window, nullptr, FALSE);
    return true;
  }

  void* handle() const override { return window; }

  void invalidate() override {
    // Safe from any thread: the paint itself comes on the window's own.
    if (!gone) InvalidateRect(window, nullptr, FALSE);
  }

  // The host's message loop already hands the window's messages to its procedure, which is
  // where they are handled; nothing waits here for the idle call.
  void processEvents() override {}

  void setShown(bool shown) override {
    if (!gone) ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
  }

  void showEditField(int x, int y, int fieldWidth, int fieldHeight, const char* text) override {
    if (edit == nullptr) return;
    SetWindowTextA(edit, text != nullptr ? text : "");
    MoveWindow(edit, x, y, fieldWidth, fieldHeight, TRUE);
    // Typing goes to the field at once, with the cursor after the name.
    SetFocus(edit);
    const LPARAM end = GetWindowTextLengthA(edit);
    SendMessageA(edit, EM_SETSEL, WPARAM(end), end);
  }

  // Moved just beyond the window's right edge, out of sight, keeping what was typed. The keyboard
  // goes back where it was: keys typed into a field out of sight would be lost to the host.
  void hideEditField() override {
    if (edit == nullptr) return;
    if (GetFocus() == edit) {
      SetFocus(focusBefore != nullptr && IsWindow(focusBefore) ? focusBefore : GetParent(window));
    }
    MoveWindow(edit, width, 0, 0, 1, TRUE);
  }

  void editFieldText(char* text, int capacity) const override {
    if (text == nullptr || capacity < 1) return;
    text[0] = 0;
    if (edit != nullptr) GetWindowTextA(edit, text, capacity);
  }

  LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    const HandlingWindow handling(window);
    switch (message) {
      case WM_PAINT:
        paint();
        return 0;
      case WM_LBUTTONDOWN:
        // Moves and the release keep coming to us wherever the pointer goes, for drags.
        SetCapture(window);
        held = true;
        return mouse(MsgPress, message, wParam, lParam);
      case WM_LBUTTONUP:
        // Before the capture goes, so that our own release of it is not taken for a loss.
        held = false;
        ReleaseCapture();
        return mouse(MsgRelease, message, wParam, lParam);
      case WM_MOUSEMOVE:
        // The button came up while another window had the mouse.
        if ((wParam & MK_LBUTTON) == 0) loseCapture();
        return mouse(MsgMove, message, wParam, lParam);
      case WM_CAPTURECHANGED:
        // The host or a dialog took the mouse: the release will go to it, not to us.
        if (reinterpret_cast<HWND>(lParam) != window) loseCapture();
        return 0;
      case WM_DROPFILES:
        drop(reinterpret_cast<HDROP>(wParam));
        return 0;
      case WM_NCDESTROY:
        // The window went with the host's before the editor closed: nothing may touch it now.
        gone = true;
        edit = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
      default:
        // Keys, and the second press of a double click, are the system's: so a double click
        // acts as one click.
        return DefWindowProcA(window, message, wParam, lParam);
    }
  }

  // The edit child's messages, before the system's own procedure for it sees them.
  LRESULT editMessage(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto system = reinterpret_cast<WNDPROC>(GetClassLongPtrA(field, GCLP_WNDPROC));
    switch (message) {
      case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
          const HandlingWindow handling(window);
          client.editFieldEntered();
          return 0;
        }
        break;
      case WM_CHAR:
        // The Enter that ended the edit is no character of the name (the field would beep).
        if (wParam == '\r' || wParam == '\n') return 0;
        break;
      case WM_GETDLGCODE: {
        // A host that runs its window as a dialog would take Enter for its default button.
        const auto* queued = reinterpret_cast<const MSG*>(lParam);
        const LRESULT wanted = CallWindowProcA(system, field, message, wParam, lParam);
        if (queued != nullptr && queued->message == WM_KEYDOWN && queued->wParam == VK_RETURN)
          return wanted | DLGC_WANTMESSAGE;
        return wanted;
      }
      case WM_SETFOCUS:
        if (reinterpret_cast<HWND>(wParam) != field) focusBefore = reinterpret_cast<HWND>(wParam);
        break;
      default:
        break;
    }
    return CallWindowProcA(system, field, message, wParam, lParam);
  }

  // The creation message, before the object is reachable from the window.
  void created(HWND created, const CREATESTRUCTA& creation) {
    window = created;
    DragAcceptFiles(window, TRUE);
    // Zero-sized and so out of sight until the name box is pressed.
    edit = CreateWindowExA(0, "edit", "", kEditStyle, 0, 0, 0, 0, window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                           creation.hInstance, nullptr);
    if (edit != nullptr) {
      SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&editProcedure));
    }
  }

 private:
  void paint() {
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(window, &ps);
    if (screen != nullptr && back != nullptr) {
      client.paint(*back);
      // The whole picture in one copy, so that no half-drawn state ever shows.
      BitBlt(screen, 0, 0, width, height, backDC, 0, 0, SRCCOPY);
    }
    EndPaint(window, &ps);
  }

  LRESULT mouse(WindowMessage kind, UINT message, WPARAM wParam, LPARAM lParam) {
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    // Shift as the message carries it: the keyboard may have changed since it was sent.
    if (client.mouse(kind, x, y, (wParam & MK_SHIFT) != 0)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
  }

  void loseCapture() {
    if (!held) return;
    held = false;
    client.captureLost();
  }

  void drop(HDROP files) {
    char path[kPathBytes] = {};
    // The drop message carries no point of its own; the cursor's is where the files came down.
    POINT cursor{};
    RECT frame{};
    GetCursorPos(&cursor);
    GetWindowRect(window, &frame);
    if (DragQueryFileA(files, 0, path, kPathBytes) > 0) {
      path[kPathBytes - 1] = 0;
      client.fileDropped(cursor.x - frame.left, cursor.y - frame.top, path);
    }
    DragFinish(files);
  }

  HWND window = nullptr;
  HWND edit = nullptr;
  // Where the keyboard focus was before the edit child took it, to give it back on hiding.
  HWND focusBefore = nullptr;
  HBITMAP backBitmap = nullptr;
  HDC backDC = nullptr;
  HGDIOBJ originalBitmap = nullptr;
  std::unique_ptr<GdiCanvas> back;
  int width;
  int height;
  WindowClient& client;
  // A press was reported and its release has not come.
  bool held = false;
  bool oleStarted = false;
  bool classUsed = false;
  // The window was destroyed with the host's; repaint requests on other threads read it.
  std::atomic<bool> gone{false};
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* editor = static_cast<Win32Window*>(creation->lpCreateParams);
    editor->created(window, *creation);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
    return 0;
  }
  auto* editor = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Before the creation message and after the editor let go, only the system's traffic comes.
  if (editor == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return editor->dispatch(message, wParam, lParam);
}

LRESULT CALLBACK editProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* editor = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(field, GWLP_USERDATA));
  if (editor == nullptr) {
    const auto system = reinterpret_cast<WNDPROC>(GetClassLongPtrA(field, GCLP_WNDPROC));
    return CallWindowProcA(system, field, message, wParam, lParam);
  }
  return editor->editMessage(field, message, wParam, lParam);
}

// The system's dialogs are modal: the dialog runs to its end when started, inside the click that
// asked for it, and the first poll gives its answer.
class SystemFileDialog final : public FileDialog {
 public:
  SystemFileDialog(Kind kind, const char* title, const char* filterName, const char* pattern,
                   const char* defaultExtension, const char* startFolder) {
    // The filter is pairs of name and pattern, each terminated, and one more terminator.
    char filter[2 * kPathBytes] = {};
    const int named = std::snprintf(filter, sizeof filter - 1, "%s", filterName ? filterName : "");
    if (named >= 0 && size_t(named) + 1 < sizeof filter - 1) {
      std::snprintf(filter + named + 1, sizeof filter - size_t(named) - 2, "%s",
                    pattern ? pattern : "");
    }

    OPENFILENAMEA record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = handlingWindow;
    record.lpstrFilter = filter;
    record.lpstrFile = chosen;
    record.nMaxFile = DWORD(kPathBytes);
    record.lpstrInitialDir = startFolder != nullptr && startFolder[0] != 0 ? startFolder : nullptr;
    record.lpstrTitle = title;
    record.Flags = OFN_PATHMUSTEXIST;
    record.lpstrDefExt = defaultExtension;
    const BOOL ok = kind == Save ? GetSaveFileNameA(&record) : GetOpenFileNameA(&record);
    chosen[kPathBytes - 1] = 0;
    answer = ok && chosen[0] != 0 ? Chosen : Cancelled;
  }

  State poll() override { return answer; }
  const char* path() const override { return chosen; }

 private:
  char chosen[kPathBytes] = {};
  State answer = Cancelled;
};

}  // namespace

std::unique_ptr<EditorWindow> createEditorWindow(void* parent, int width, int height,
                                                 WindowClient& client) {
  if (parent == nullptr || width < 1 || height < 1) return nullptr;
  auto window = std::make_unique<Win32Window>(width, height, client);
  const char* className = client.windowClassName();
  if (className == nullptr || className[0] == 0) className = kDefaultClassName;
  if (!window->create(static_cast<HWND>(parent), className)) return nullptr;
  return window;
}

std::unique_ptr<FileDialog> startFileDialog(FileDialog::Kind kind, const char* title,
                                            const char* filterName, const char* pattern,
                                            const char* defaultExtension, const char* startFolder) {
  return std::make_unique<SystemFileDialog>(kind, title, filterName, pattern, defaultExtension,
                                            startFolder);
}
