// The X11 editor window under a private X server: the child window, painting from the back
// canvas, pointer input with capture and Shift, the edit field, XDND drops from a source window of
// the test's own, and the file dialogs with fake dialog programs on PATH and a fake portal on a
// private session bus.
#include <gtest/gtest.h>
// Xlib only after GoogleTest: its None and Bool macros would rewrite names in GoogleTest's headers.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/x11/xdnd.h"
#include "tests/session_bus.h"
#include "tests/xvfb_environment.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 544;
constexpr int kHeight = 316;

// Canvas colours are 0x00BBGGRR; a 24-bit TrueColor pixel is 0xRRGGBB.
constexpr Colour kLeftColour = 0x0000FF;
constexpr unsigned long kLeftPixel = 0xFF0000;
constexpr Colour kRightColour = 0xFF8000;
constexpr unsigned long kRightPixel = 0x0080FF;

struct MouseRecord {
  WindowMessage message;
  int x;
  int y;
  bool shift;
  bool operator==(const MouseRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MouseRecord& r) {
  return out << r.message << " (" << r.x << ", " << r.y << ")" << (r.shift ? " shift" : "");
}

class RecordingClient : public WindowClient {
 public:
  void paint(Canvas& back) override {
    ++paints;
    back.selectPen(kLeftColour, 1);
    back.selectBrush(kLeftColour);
    back.rectangle(0, 0, kWidth / 2, kHeight);
    back.selectPen(kRightColour, 1);
    back.selectBrush(kRightColour);
    back.rectangle(kWidth / 2, 0, kWidth, kHeight);
  }
  bool mouse(WindowMessage message, int x, int y, bool shift) override {
    mice.push_back({message, x, y, shift});
    return true;
  }
  void captureLost() override { lostAfter.push_back(mice.size()); }
  void fileDropped(int x, int y, const char* path) override {
    dropX = x;
    dropY = y;
    dropped.push_back(path);
  }
  void editFieldEntered() override { ++entered; }

  int paints = 0;
  std::vector<MouseRecord> mice;
  std::vector<size_t> lostAfter;  // how many mouse messages had come at each lost capture
  std::vector<std::string> dropped;
  int dropX = -1;
  int dropY = -1;
  int entered = 0;
};

Window windowOf(const EditorWindow& window) {
  return static_cast<Window>(reinterpret_cast<uintptr_t>(window.handle()));
}

class X11WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    parent = createParentWindow(kWidth, kHeight);
    window = createEditorWindow(reinterpret_cast<void*>(parent), kWidth, kHeight, client);
    ASSERT_NE(window, nullptr);
    // The first paint, and whatever the map exposes, settle before a test begins.
    ASSERT_TRUE(pump([&] { return client.paints > 0; }));
    settle();
    client.paints = 0;
    client.mice.clear();
  }
  void TearDown() override {
    if (!testDisplay()) return;
    window.reset();
    if (parent) destroyParentWindow(parent);
  }

  bool pump(const std::function<bool()>& done, const std::function<void()>& eachRound = {}) {
    return pumpUntil(done, *window, eachRound);
  }
  // A few rounds more, so that anything still on its way arrives.
  void settle() {
    int rounds = 0;
    pump([&] { return ++rounds > 3; });
  }
  bool lastMouseIs(const MouseRecord& expected) {
    return pump([&] { return !client.mice.empty() && client.mice.back() == expected; });
  }
  unsigned long pixelAt(int x, int y) {
    XImage* image = XGetImage(testDisplay(), windowOf(*window), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
  }

  Window parent = 0;
  RecordingClient client;
  std::unique_ptr<EditorWindow> window;
};

TEST_F(X11WindowTest, IsAMappedChildOfTheHostWindowAtItsSize) {
  Window root = 0;
  Window parentOfOurs = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(
      XQueryTree(testDisplay(), windowOf(*window), &root, &parentOfOurs, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parentOfOurs, parent);

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(testDisplay(), windowOf(*window), &attributes));
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.width, kWidth);
  EXPECT_EQ(attributes.height, kHeight);
  EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(X11WindowTest, RefusesAHostWindowThatDoesNotExist) {
  const Window gone = createParentWindow(10, 10);
  destroyParentWindow(gone);
  RecordingClient other;
  EXPECT_EQ(createEditorWindow(reinterpret_cast<void*>(gone), kWidth, kHeight, other), nullptr);
  EXPECT_EQ(createEditorWindow(nullptr, kWidth, kHeight, other), nullptr);
}

std::vector<Display*> hostErrors;

TEST_F(X11WindowTest, OutlivesTheHostWindowAndLeavesTheHostsErrorHandlerAlone) {
  hostErrors.clear();
  const XErrorHandler before = XSetErrorHandler([](Display* display, XErrorEvent*) {
    hostErrors.push_back(display);
    return 0;
  });
  const Window gone = parent;
  destroyParentWindow(parent);
  parent = 0;
  // Each of these reaches our window or its field after the server destroyed them.
  window->showEditField(10, 10, 100, 20, "Lead");
  window->invalidate();
  window->processEvents();
  window->hideEditField();
  window->invalidate();
  settle();
  window.reset();
  EXPECT_TRUE(hostErrors.empty());

  // The host's own errors still go to the host's handler.
  XMapWindow(testDisplay(), gone);
  XSync(testDisplay(), False);
  EXPECT_EQ(hostErrors, std::vector<Display*>{testDisplay()});
  XSetErrorHandler(before);
}

TEST_F(X11WindowTest, ExposeAndInvalidatePaintOnceAndShowTheBackCanvas) {
  // Two exposed areas in one batch make a single paint.
  XClearArea(testDisplay(), windowOf(*window), 0, 0, 10, 10, True);
  XClearArea(testDisplay(), windowOf(*window), 300, 200, 10, 10, True);
  ASSERT_TRUE(pump([&] { return client.paints > 0; }));
  settle();
  EXPECT_EQ(client.paints, 1);

  EXPECT_EQ(pixelAt(0, 0), kLeftPixel);
  EXPECT_EQ(pixelAt(kWidth / 2 - 1, kHeight - 1), kLeftPixel);
  EXPECT_EQ(pixelAt(kWidth / 2, 0), kRightPixel);
  EXPECT_EQ(pixelAt(kWidth - 1, kHeight - 1), kRightPixel);

  window->invalidate();
  window->invalidate();
  ASSERT_TRUE(pump([&] { return client.paints > 1; }));
  settle();
  EXPECT_EQ(client.paints, 2);
}

TEST_F(X11WindowTest, PointerPressMoveAndReleaseArriveWithCaptureAndShift) {
  const Window ours = windowOf(*window);
  fakePointerMove(ours, 30, 50);
  EXPECT_TRUE(lastMouseIs({MsgMove, 30, 50, false}));
  fakeButton(true);
  EXPECT_TRUE(lastMouseIs({MsgPress, 30, 50, false}));
  fakePointerMove(ours, 30, 40);
  EXPECT_TRUE(lastMouseIs({MsgMove, 30, 40, false}));

  // Held Shift comes with the message.
  fakeKey(XK_Shift_L, true);
  fakePointerMove(ours, 35, 40);
  EXPECT_TRUE(lastMouseIs({MsgMove, 35, 40, true}));
  fakeKey(XK_Shift_L, false);

  // The pressed button keeps the pointer ours outside the window, with coordinates beyond it.
  fakePointerMove(ours, kWidth + 40, kHeight + 20);
  EXPECT_TRUE(lastMouseIs({MsgMove, kWidth + 40, kHeight + 20, false}));
  fakeButton(false);
  EXPECT_TRUE(lastMouseIs({MsgRelease, kWidth + 40, kHeight + 20, false}));
  EXPECT_TRUE(client.lostAfter.empty());
}

// Shift pressed or released between two moves that the window reads together counts for each as
// it was when the user moved: the moves are not merged across the change, and each carries its
// own state, not the keyboard's state when the window gets to it.
TEST_F(X11WindowTest, ShiftIsTakenFromEachMessage) {
  const Window ours = windowOf(*window);
  fakePointerMove(ours, 30, 50);
  fakeButton(true);
  ASSERT_TRUE(lastMouseIs({MsgPress, 30, 50, false}));
  client.mice.clear();
  fakeKey(XK_Shift_L, true);
  fakePointerMove(ours, 30, 45);
  fakePointerMove(ours, 30, 40);
  fakeKey(XK_Shift_L, false);
  fakePointerMove(ours, 30, 35);
  fakeKey(XK_Shift_L, true);
  fakeButton(false);
  fakeKey(XK_Shift_L, false);
  ASSERT_TRUE(lastMouseIs({MsgRelease, 30, 35, true}));
  const std::vector<MouseRecord> expected = {
      {MsgMove, 30, 40, true}, {MsgMove, 30, 35, false}, {MsgRelease, 30, 35, true}};
  EXPECT_EQ(client.mice, expected);
}

// The host hides its window while the button is held, which ends the pointer grab; the button
// comes up elsewhere and the pointer comes back. The window tells that the capture is gone, once
// and before the pointer's next message, and no release is made up.
TEST_F(X11WindowTest, AGrabEndedWithTheButtonDownLosesTheCapture) {
  struct Case {
    const char* name;
    int pressX, pressY;
    int heldX, heldY;  // where the pointer is, button down, when the window goes
  };
  // Pressed apart, so that the second press makes no double click.
  const Case cases[] = {{"inside the window", 30, 50, 40, 60},
                        {"dragged outside it", 330, 50, kWidth + 100, kHeight + 100}};
  const Window ours = windowOf(*window);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakePointerMove(ours, c.pressX, c.pressY);
    fakeButton(true);
    EXPECT_TRUE(lastMouseIs({MsgPress, c.pressX, c.pressY, false}));
    client.mice.clear();
    client.lostAfter.clear();
    fakePointerMove(ours, c.heldX, c.heldY);
    EXPECT_TRUE(lastMouseIs({MsgMove, c.heldX, c.heldY, false}));

    XUnmapWindow(testDisplay(), parent);
    XSync(testDisplay(), False);
    fakePointerMove(ours, kWidth + 200, 0);
    fakeButton(false);
    XMapWindow(testDisplay(), parent);
    XEvent event;
    do {
      XWindowEvent(testDisplay(), parent, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    fakePointerMove(ours, 100, 100);
    ASSERT_TRUE(lastMouseIs({MsgMove, 100, 100, false}));
    settle();
    const std::vector<MouseRecord> expected = {{MsgMove, c.heldX, c.heldY, false},
                                               {MsgMove, 100, 100, false}};
    EXPECT_EQ(client.mice, expected);
    EXPECT_EQ(client.lostAfter, std::vector<size_t>{1});
  }
}

// A grab of another kind taking the pointer from ours shows as a leave in the grab's mode.
TEST_F(X11WindowTest, ALeaveForAnotherGrabLosesTheCapture) {
  const Window ours = windowOf(*window);
  fakePointerMove(ours, 30, 50);
  fakeButton(true);
  EXPECT_TRUE(lastMouseIs({MsgPress, 30, 50, false}));
  const size_t pressed = client.mice.size();
  XEvent leave = {};
  leave.xcrossing.type = LeaveNotify;
  leave.xcrossing.window = ours;
  leave.xcrossing.mode = NotifyGrab;
  leave.xcrossing.detail = NotifyAncestor;
  leave.xcrossing.state = Button1Mask;
  XSendEvent(testDisplay(), ours, False, NoEventMask, &leave);
  XSync(testDisplay(), False);
  EXPECT_TRUE(pump([&] { return !client.lostAfter.empty(); }));
  EXPECT_EQ(client.lostAfter, std::vector<size_t>{pressed});
  // This grab is only told of, so the server still gives us the release; it ends nothing more.
  fakeButton(false);
  ASSERT_TRUE(lastMouseIs({MsgRelease, 30, 50, false}));
  EXPECT_EQ(client.lostAfter, std::vector<size_t>{pressed});
}

TEST_F(X11WindowTest, ARunOfMotionsArrivesAsItsLastPosition) {
  const Window ours = windowOf(*window);
  fakePointerMove(ours, 100, 100);
  fakeButton(true);
  ASSERT_TRUE(lastMouseIs({MsgPress, 100, 100, false}));
  client.mice.clear();
  fakePointerMove(ours, 110, 100);
  fakePointerMove(ours, 120, 90);
  fakePointerMove(ours, 130, 80);
  fakeButton(false);
  ASSERT_TRUE(lastMouseIs({MsgRelease, 130, 80, false}));
  const std::vector<MouseRecord> expected = {{MsgMove, 130, 80, false},
                                             {MsgRelease, 130, 80, false}};
  EXPECT_EQ(client.mice, expected);
}

TEST_F(X11WindowTest, ADoubleClickActsAsOneClick) {
  // The four requests reach the server back to back, well inside a double click's time.
  const Window ours = windowOf(*window);
  fakePointerMove(ours, 200, 100);
  fakeButton(true);
  fakeButton(false);
  fakeButton(true);
  fakeButton(false);
  // A third press starts a new click; one farther away than the double click's reach does too.
  fakeButton(true);
  fakeButton(false);
  fakePointerMove(ours, 203, 100);
  fakeButton(true);
  fakeButton(false);
  ASSERT_TRUE(pump([&] { return client.mice.size() >= 8; }));
  settle();
  const std::vector<MouseRecord> expected = {
      {MsgMove, 200, 100, false},    {MsgPress, 200, 100, false}, {MsgRelease, 200, 100, false},
      {MsgRelease, 200, 100, false}, {MsgPress, 200, 100, false}, {MsgRelease, 200, 100, false},
      {MsgMove, 203, 100, false},    {MsgPress, 203, 100, false}, {MsgRelease, 203, 100, false}};
  EXPECT_EQ(client.mice, expected);
}

class EditFieldTest : public X11WindowTest {
 protected:
  std::string text(int capacity = 64) {
    std::vector<char> buffer(static_cast<size_t>(capacity) + 8, '#');
    window->editFieldText(buffer.data(), capacity);
    // Nothing past the capacity is touched.
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], '#') << "written past the capacity at " << i;
    }
    return std::string(buffer.data());
  }
  bool textBecomes(const std::string& expected) {
    return pump([&] { return text() == expected; });
  }
  Window fieldWindow() {
    Window root = 0;
    Window parentOfOurs = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(testDisplay(), windowOf(*window), &root, &parentOfOurs, &children, &count);
    const Window field = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return field;
  }
  void type(const std::string& keys) {
    for (char c : keys) {
      const bool upper = c >= 'A' && c <= 'Z';
      if (upper) fakeKey(XK_Shift_L, true);
      fakeKeyStroke(XStringToKeysym(std::string(1, upper ? c - 'A' + 'a' : c).c_str()));
      if (upper) fakeKey(XK_Shift_L, false);
    }
  }
};

TEST_F(EditFieldTest, ShowsOverTheRectangleWithTheFocusAndEditsWithTheCursor) {
  window->showEditField(100, 200, 150, 20, "Lead");
  EXPECT_EQ(text(), "Lead");
  const Window field = fieldWindow();
  ASSERT_NE(field, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(testDisplay(), field, &attributes));
  EXPECT_EQ(attributes.x, 100);
  EXPECT_EQ(attributes.y, 200);
  EXPECT_EQ(attributes.width, 150);
  EXPECT_EQ(attributes.height, 20);
  EXPECT_EQ(attributes.map_state, IsViewable);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(testDisplay(), &focus, &revert);
  EXPECT_EQ(focus, field);

  type("X");
  EXPECT_TRUE(textBecomes("LeadX"));
  fakeKeyStroke(XK_BackSpace);
  EXPECT_TRUE(textBecomes("Lead"));
  fakeKeyStroke(XK_Left);
  fakeKeyStroke(XK_Left);
  type("x");
  EXPECT_TRUE(textBecomes("Lexad"));
  fakeKeyStroke(XK_Home);
  fakeKeyStroke(XK_Delete);
  EXPECT_TRUE(textBecomes("exad"));
  fakeKeyStroke(XK_End);
  fakeKeyStroke(XK_BackSpace);
  fakeKeyStroke(XK_Right);
  type("s");
  EXPECT_TRUE(textBecomes("exas"));
  // Either Enter key is reported for the editor to end the edit; the field takes neither.
  fakeKeyStroke(XK_Return);
  fakeKeyStroke(XK_KP_Enter);
  EXPECT_TRUE(pump([&] { return client.entered == 2; })) << client.entered;
  EXPECT_EQ(text(), "exas");

  // A click on the field stays with it; the editor sees the next one outside.
  fakePointerMove(windowOf(*window), 110, 210);
  fakeButton(true);
  fakeButton(false);
  fakePointerMove(windowOf(*window), 20, 20);
  fakeButton(true);
  fakeButton(false);
  ASSERT_TRUE(lastMouseIs({MsgRelease, 20, 20, false}));
  const std::vector<MouseRecord> expected = {
      {MsgMove, 20, 20, false}, {MsgPress, 20, 20, false}, {MsgRelease, 20, 20, false}};
  EXPECT_EQ(client.mice, expected);

  window->hideEditField();
  XSync(testDisplay(), False);
  settle();
  ASSERT_TRUE(XGetWindowAttributes(testDisplay(), field, &attributes));
  EXPECT_NE(attributes.map_state, IsViewable);
  XGetInputFocus(testDisplay(), &focus, &revert);
  EXPECT_NE(focus, field);
  EXPECT_EQ(text(), "exas");
}

TEST_F(EditFieldTest, HoldsAtMostTwentyThreeCharactersAndCopiesWithinTheCapacity) {
  window->showEditField(10, 10, 200, 20, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(text(), "abcdefghijklmnopqrstuvw");
  fakeKeyStroke(XK_BackSpace);
  EXPECT_TRUE(textBecomes("abcdefghijklmnopqrstuv"));
  type("yz");
  EXPECT_TRUE(textBecomes("abcdefghijklmnopqrstuvy"));
  // A key that no longer fits changes nothing, wherever the cursor is.
  fakeKeyStroke(XK_Home);
  type("q");
  fakeKeyStroke(XK_Delete);
  EXPECT_TRUE(textBecomes("bcdefghijklmnopqrstuvy"));

  EXPECT_EQ(text(24), "bcdefghijklmnopqrstuvy");
  EXPECT_EQ(text(5), "bcde");
  EXPECT_EQ(text(1), "");
}

// A drag from a source window of the test's own: enter, position, drop, then the selection
// served on request, as a file manager does it.
struct DropOutcome {
  bool statusAccepted = false;
  bool finishedAccepted = false;
  std::vector<std::string> paths;
};

class XdndTest : public X11WindowTest {
 protected:
  Atom atom(const char* name) { return XInternAtom(testDisplay(), name, False); }

  void sendToEditor(const char* type, long l1, long l2, long l3, long l4) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowOf(*window);
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(testDisplay(), windowOf(*window), False, NoEventMask, &event);
    XSync(testDisplay(), False);
  }

  // Answers the editor's messages and requests that reached the source so far.
  void serveSource(DropOutcome& outcome, const std::string& list, bool& finished) {
    XEvent event;
    while (XCheckTypedWindowEvent(testDisplay(), source, ClientMessage, &event)) {
      if (event.xclient.message_type == atom("XdndStatus")) {
        outcome.statusAccepted =
            (event.xclient.data.l[1] & 1) != 0 &&
            static_cast<Atom>(event.xclient.data.l[4]) == atom("XdndActionCopy");
      } else if (event.xclient.message_type == atom("XdndFinished")) {
        outcome.finishedAccepted = (event.xclient.data.l[1] & 1) != 0;
        finished = true;
      }
    }
    while (XCheckTypedWindowEvent(testDisplay(), source, SelectionRequest, &event)) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply = {};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      reply.xselection.property = None;
      if (request.target == atom("text/uri-list")) {
        XChangeProperty(testDisplay(), request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(list.data()),
                        static_cast<int>(list.size()));
        reply.xselection.property = request.property;
      }
      XSendEvent(testDisplay(), request.requestor, False, NoEventMask, &reply);
    }
    XSync(testDisplay(), False);
  }

  DropOutcome drag(const char* type, const std::string& list, int x, int y) {
    source =
        XCreateSimpleWindow(testDisplay(), DefaultRootWindow(testDisplay()), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(testDisplay(), atom("XdndSelection"), source, CurrentTime);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(testDisplay(), windowOf(*window), DefaultRootWindow(testDisplay()), x, y,
                          &rootX, &rootY, &child);
    constexpr long kVersion = 5;
    sendToEditor("XdndEnter", kVersion << 24, static_cast<long>(atom(type)), 0, 0);
    sendToEditor("XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
                 static_cast<long>(atom("XdndActionCopy")));
    DropOutcome outcome;
    bool finished = false;
    bool answered = false;
    pump([&] { return answered; },
         [&] {
           serveSource(outcome, list, finished);
           answered = outcome.statusAccepted || finished;
         });
    sendToEditor("XdndDrop", 0, CurrentTime, 0, 0);
    EXPECT_TRUE(pump([&] { return finished; }, [&] { serveSource(outcome, list, finished); }));
    outcome.paths = client.dropped;
    XDestroyWindow(testDisplay(), source);
    return outcome;
  }

  Window source = 0;
};

TEST_F(XdndTest, AnnouncesTheProtocolOnTheWindow) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(testDisplay(), windowOf(*window), atom("XdndAware"), 0, 1, False,
                               XA_ATOM, &type, &format, &count, &remaining, &data),
            Success);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(*reinterpret_cast<long*>(data), 5);
  XFree(data);
}

TEST_F(XdndTest, DeliversTheDecodedPathAtTheDropPoint) {
  const DropOutcome outcome = drag("text/uri-list", "file:///tmp/a%20b.bin\r\n", 400, 280);
  EXPECT_TRUE(outcome.statusAccepted);
  EXPECT_TRUE(outcome.finishedAccepted);
  EXPECT_EQ(outcome.paths, std::vector<std::string>{"/tmp/a b.bin"});
  EXPECT_EQ(client.dropX, 400);
  EXPECT_EQ(client.dropY, 280);
}

TEST_F(XdndTest, CutsALongPathToTheDropBuffer) {
  const std::string name(400, 'n');
  const DropOutcome outcome = drag("text/uri-list", "file:///" + name + "\r\n", 10, 10);
  ASSERT_EQ(outcome.paths.size(), 1u);
  EXPECT_EQ(outcome.paths[0], "/" + name.substr(0, kPathBytes - 2));
}

TEST_F(XdndTest, RefusesADragThatOffersNoFiles) {
  const DropOutcome outcome = drag("text/plain", "hello", 10, 10);
  EXPECT_FALSE(outcome.statusAccepted);
  EXPECT_FALSE(outcome.finishedAccepted);
  EXPECT_TRUE(outcome.paths.empty());
}

struct UriListCase {
  const char* list;
  bool found;
  const char* path;
};

TEST(UriList, TakesTheFirstLocalFileAndDecodesIt) {
  const UriListCase cases[] = {
      {"file:///tmp/a%20b.bin\r\nfile:///tmp/c.bin\r\n", true, "/tmp/a b.bin"},
      {"# a comment\r\nfile://localhost/home/u/x.bin\r\n", true, "/home/u/x.bin"},
      {"file:/tmp/short.bin", true, "/tmp/short.bin"},
      {"http://example.invalid/a.bin\r\nfile:///tmp/second.bin\r\n", true, "/tmp/second.bin"},
      // Escapes that are not two hex digits, and an escaped terminator, stay as they are.
      {"file:///tmp/100%zz%4", true, "/tmp/100%zz%4"},
      {"file:///tmp/a%00b%C3%A9", true, "/tmp/a%00b\xC3\xA9"},
      {"", false, ""},
      {"# nothing\r\nhttp://example.invalid/\r\n", false, ""},
      {"file://host-without-path", false, ""},
  };
  for (const UriListCase& c : cases) {
    char path[kPathBytes] = "junk";
    EXPECT_EQ(firstFileOfUriList(c.list, std::strlen(c.list), path, sizeof path), c.found)
        << c.list;
    EXPECT_STREQ(path, c.path) << c.list;
  }
}

TEST(UriList, NeverWritesPastTheBuffer) {
  const std::string list = "file:///" + std::string(300, 'p') + "%41";
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_TRUE(firstFileOfUriList(list.data(), list.size(), buffer, 8));
  EXPECT_STREQ(buffer, "/pppppp");
  EXPECT_EQ(buffer[8], '#');
}

// File dialogs with stand-ins for the dialog programs, which record what they were given.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-dialog-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    for (const char* name : kBusVariables) {
      const char* value = std::getenv(name);
      savedBus.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      // No session bus unless a test makes its own: the desktop's portal would show a dialog.
      unsetenv(name);
    }
    // Only the stand-ins can be found, whatever the machine has installed.
    setenv("PATH", folder.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    for (size_t i = 0; i < savedBus.size(); ++i) {
      if (savedBus[i]) {
        setenv(kBusVariables[i], savedBus[i]->c_str(), 1);
      } else {
        unsetenv(kBusVariables[i]);
      }
    }
    fs::remove_all(folder);
  }

  void fakeProgram(const char* name, const std::string& output, int exitCode) {
    const fs::path program = folder / name;
    std::ofstream script(program);
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argumentsFile() << "'\n";
    if (!output.empty()) script << "printf '%s\\n' '" << output << "'\n";
    script << "exit " << exitCode << "\n";
    script.close();
    fs::permissions(program, fs::perms::owner_all);
  }

  std::string argumentsFile() const { return (folder / "arguments").string(); }
  std::vector<std::string> arguments() const {
    std::ifstream in(argumentsFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // Waits for the dialog program to end without reaping it, then lets the dialog notice.
  static FileDialog::State finish(FileDialog& dialog) {
    siginfo_t info = {};
    waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
    return dialog.poll();
  }

  std::unique_ptr<FileDialog> start(FileDialog::Kind kind, const char* title) {
    return startFileDialog(kind, title, "Patch file(*.bin)", "*.bin", "bin", folder.c_str());
  }

  static constexpr const char* kBusVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
  fs::path folder;
  std::string savedPath;
  std::vector<std::optional<std::string>> savedBus;
};

struct DialogCase {
  FileDialog::Kind kind;
  const char* output;
  int exitCode;
  FileDialog::State state;
  const char* path;
};

TEST_F(FileDialogTest, AnswersTheChosenPathOrCancelled) {
  const std::string longest = "/" + std::string(258, 'l');
  const std::string tooLong = longest + "ll";
  const DialogCase cases[] = {
      {FileDialog::Save, "/data/song", 0, FileDialog::Chosen, "/data/song.bin"},
      {FileDialog::Save, "/data/song.txt", 0, FileDialog::Chosen, "/data/song.txt"},
      {FileDialog::Save, "/data.d/song", 0, FileDialog::Chosen, "/data.d/song.bin"},
      {FileDialog::Open, "/data/song", 0, FileDialog::Chosen, "/data/song"},
      {FileDialog::Open, "", 1, FileDialog::Cancelled, ""},
      {FileDialog::Open, "", 0, FileDialog::Cancelled, ""},
      {FileDialog::Open, "/data/song.bin", 5, FileDialog::Cancelled, ""},
      // A path that would not fit the buffer, with the extension or without, is never cut.
      {FileDialog::Open, longest.c_str(), 0, FileDialog::Chosen, longest.c_str()},
      {FileDialog::Save, longest.c_str(), 0, FileDialog::Cancelled, ""},
      {FileDialog::Open, tooLong.c_str(), 0, FileDialog::Cancelled, ""},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.output);
    fakeProgram("zenity", c.output, c.exitCode);
    auto dialog = start(c.kind, "Load Patch file");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(finish(*dialog), c.state);
    EXPECT_EQ(dialog->poll(), c.state);
    if (c.state == FileDialog::Chosen) {
      EXPECT_STREQ(dialog->path(), c.path);
    }
  }
}

TEST_F(FileDialogTest, GivesZenityTheTitleFilterAndFolderAsSeparateArguments) {
  fakeProgram("zenity", "/data/x.bin", 0);
  auto dialog = start(FileDialog::Save, "Save Patch file");
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(finish(*dialog), FileDialog::Chosen);
  const std::vector<std::string> expected = {
      "--file-selection", "--save", "--title=Save Patch file",
      "--file-filter=Patch file(*.bin) | *.bin", "--filename=" + folder.string() + "/"};
  EXPECT_EQ(arguments(), expected);

  fakeProgram("zenity", "", 1);
  dialog = start(FileDialog::Open, "Load Patch file");
  ASSERT_EQ(finish(*dialog), FileDialog::Cancelled);
  EXPECT_EQ(arguments()[1], "--title=Load Patch file");
}

TEST_F(FileDialogTest, AShellCommandInTheTitleReachesTheProgramAsText) {
  const std::string ran = (folder / "ran").string();
  const std::string title = "$(touch " + ran + "1); `touch " + ran + "2`; touch " + ran + "3 'q\"";
  fakeProgram("zenity", "", 1);
  auto dialog = start(FileDialog::Save, title.c_str());
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(finish(*dialog), FileDialog::Cancelled);
  EXPECT_EQ(arguments().at(2), "--title=" + title);
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_FALSE(fs::exists(ran + n)) << n;
  }
}

TEST_F(FileDialogTest, FallsBackToKdialogAndDoesNothingWithoutEither) {
  fakeProgram("kdialog", "/data/k", 0);
  auto dialog = start(FileDialog::Save, "Save Patch file");
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(finish(*dialog), FileDialog::Chosen);
  EXPECT_STREQ(dialog->path(), "/data/k.bin");
  const std::vector<std::string> expected = {"--getsavefilename", folder.string(),
                                             "*.bin|Patch file(*.bin)", "--title",
                                             "Save Patch file"};
  EXPECT_EQ(arguments(), expected);

  fs::remove(folder / "kdialog");
  EXPECT_EQ(start(FileDialog::Open, "Load Patch file"), nullptr);
}

TEST_F(FileDialogTest, ClosingAnOpenDialogEndsTheProgram) {
  // The stand-in tells its process id through a pipe, then waits for ever.
  const std::string fifo = (folder / "pid").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path program = folder / "zenity";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\necho $$ > '" << fifo << "'\nexec /bin/sleep 100000\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  auto dialog = start(FileDialog::Open, "Load Patch file");
  ASSERT_NE(dialog, nullptr);
  pid_t child = 0;
  {
    std::ifstream in(fifo);
    in >> child;
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(dialog->poll(), FileDialog::Running);
  dialog.reset();
  // Reaped as well as ended: the process id is free again.
  EXPECT_EQ(kill(child, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// The desktop's file chooser portal, with no dialog program on PATH: a fake portal on a private
// session bus answers every call with the answer file's code and URI.
class PortalDialogTest : public FileDialogTest {
 protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    if (HasFatalFailure()) return;
    if (!bus.start(folder, savedPath)) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    answer(1, "");
    ASSERT_TRUE(bus.startPortal(KESTRUNE_FAKE_PORTAL, answerFile(), recordFile()));
  }

  fs::path answerFile() const { return folder / "answer"; }
  fs::path recordFile() const { return folder / "record"; }
  void answer(int code, const std::string& uri, const std::string& forged = "") {
    std::ofstream(answerFile()) << code << "\n" << uri << "\n" << forged << "\n";
  }
  std::vector<std::string> recorded() const {
    std::ifstream in(recordFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // The portal answers from another process: polls until the dialog has its answer. The bound
  // only ends a test whose dialog never answers.
  static FileDialog::State settle(FileDialog& dialog) {
    constexpr long kPolls = 10000000;
    FileDialog::State state = dialog.poll();
    for (long poll = 0; poll < kPolls && state == FileDialog::Running; ++poll) {
      sched_yield();
      state = dialog.poll();
    }
    return state;
  }

  SessionBus bus;
};

struct PortalCase {
  FileDialog::Kind kind;
  int code;
  std::string uri;
  FileDialog::State state;
  std::string path;
};

TEST_F(PortalDialogTest, AnswersTheChosenLocalFileOrCancelled) {
  const std::string longest = "/" + std::string(258, 'l');
  const PortalCase cases[] = {
      {FileDialog::Open, 0, "file:///data/song.bin", FileDialog::Chosen, "/data/song.bin"},
      {FileDialog::Save, 0, "file:///data/my%20song", FileDialog::Chosen, "/data/my song.bin"},
      {FileDialog::Save, 0, "file:///data/song.txt", FileDialog::Chosen, "/data/song.txt"},
      {FileDialog::Open, 0, "file://" + longest, FileDialog::Chosen, longest},
      // Cancelled by the user, ended by the desktop, or answered with nothing.
      {FileDialog::Open, 1, "", FileDialog::Cancelled, ""},
      {FileDialog::Open, 2, "file:///data/song.bin", FileDialog::Cancelled, ""},
      {FileDialog::Open, 0, "", FileDialog::Cancelled, ""},
      // Only a local file can be opened, and a path too long for the commands is not cut.
      {FileDialog::Open, 0, "https://example.invalid/song.bin", FileDialog::Cancelled, ""},
      {FileDialog::Save, 0, "sftp://host/data/song.bin", FileDialog::Cancelled, ""},
      {FileDialog::Open, 0, "file://" + longest + "l", FileDialog::Cancelled, ""},
      {FileDialog::Save, 0, "file://" + longest, FileDialog::Cancelled, ""},
  };
  for (const PortalCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.uri);
    answer(c.code, c.uri);
    auto dialog = start(c.kind, "Load Patch file");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(settle(*dialog), c.state);
    EXPECT_EQ(dialog->poll(), c.state);
    if (c.state == FileDialog::Chosen) {
      EXPECT_EQ(dialog->path(), c.path);
    }
  }
}

// Another client on the bus may send a Response for our request before the portal does: only the
// portal's own answer counts.
TEST_F(PortalDialogTest, HearsOnlyThePortal) {
  answer(0, "file:///data/chosen.bin", "file:///data/forged.bin");
  auto dialog = start(FileDialog::Open, "Load Patch file");
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(settle(*dialog), FileDialog::Chosen);
  EXPECT_STREQ(dialog->path(), "/data/chosen.bin");
}

TEST_F(PortalDialogTest, GivesThePortalTheTitleFilterAndFolder) {
  auto dialog = start(FileDialog::Save, "Save Patch file");
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(settle(*dialog), FileDialog::Cancelled);
  dialog = start(FileDialog::Open, "Load Patch file");
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(settle(*dialog), FileDialog::Cancelled);
  const std::vector<std::string> expected = {
      "method=SaveFile", "title=Save Patch file",     "parent=",
      "token=given",     "folder=" + folder.string(), "filter=Patch file(*.bin)|0|*.bin",
      "method=OpenFile", "title=Load Patch file",     "parent=",
      "token=given",     "folder=" + folder.string(), "filter=Patch file(*.bin)|0|*.bin"};
  EXPECT_EQ(recorded(), expected);
}

// Whether any chooser exists is told once per process, so each case runs the dialogs in a fresh
// one: without a bus, on a bus where no portal answers, and with a portal whose user cancels.
TEST_F(PortalDialogTest, SaysOnceWhenNoFileChooserExists) {
  SessionBus empty;
  fs::create_directory(folder / "empty");
  ASSERT_TRUE(empty.start(folder / "empty", savedPath));
  struct ProbeCase {
    const char* what;
    std::string address;
    const char* outcomes;
    int told;
  };
  const ProbeCase cases[] = {
      {"no session bus", "", "none\nnone\n", 1},
      {"no portal on the bus", empty.address(), "cancelled\ncancelled\n", 1},
      {"a portal whose user cancels", bus.address(), "cancelled\ncancelled\n", 0},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.address.empty()) {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      setenv("DBUS_SESSION_BUS_ADDRESS", c.address.c_str(), 1);
    }
    const std::string out = (folder / "out").string();
    const std::string err = (folder / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(KESTRUNE_DIALOG_PROBE), const_cast<char*>("2"), nullptr};
    pid_t probe = 0;
    ASSERT_EQ(posix_spawn(&probe, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream outcomes(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outcomes), {}), c.outcomes);
    std::ifstream told(err);
    int lines = 0;
    int tellings = 0;
    for (std::string line; std::getline(told, line); ++lines) {
      if (line == "Kestrune: no file chooser found: install zenity or kdialog, or a desktop portal")
        ++tellings;
    }
    EXPECT_EQ(tellings, c.told);
    EXPECT_EQ(lines, c.told) << "nothing else on standard error";
  }
}

}  // namespace
