// The editor window on X11: a child of the host's window on a connection of our own, painted from
// an off-screen cairo image, with mouse input, the name box's edit field and file drops. Events
// are handled only when the host's idle call asks, so nothing here runs on a thread of its own.
#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/cairo/cairo_canvas.h"
#include "platform/editor_window.h"
#include "platform/x11/edit_field.h"
#include "platform/x11/error_trap.h"
#include "platform/x11/event_round.h"
#include "platform/x11/xdnd.h"

namespace {

// A second press this soon after the first and this close to it makes a double click, which the
// editor takes as nothing more than the first click (the release still arrives), as Windows
// hands a window without double clicks only the first press.
constexpr uint32_t kDoubleClickMilliseconds = 500;
constexpr int kDoubleClickReach = 2;  // pixels either way from the first press

// Leaving is watched only for the grab's sake: a leave in a grab's mode tells that ours is gone.
constexpr long kWindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | ButtonMotionMask | LeaveWindowMask |
                               StructureNotifyMask;

bool shiftIn(unsigned int state) {
  return (state & ShiftMask) != 0;
}

class X11Window final : public EditorWindow {
 public:
  X11Window(Display* display, Window window, Visual* visual, int width, int height,
            WindowClient& client)
      : display(display),
        window(window),
        client(client),
        screen(cairo_xlib_surface_create(display, window, visual, width, height)),
        field(std::make_unique<EditField>(display, window, visual)),
        drops(display, window) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    back = std::make_unique<CairoCanvas>(image);
    cairo_surface_destroy(image);
    // Losing the server must not end the host from inside our calls; the connection is left
    // alone from then on.
    XSetIOErrorExitHandler(
        display, [](Display*, void* self) { static_cast<X11Window*>(self)->dead = true; }, this);
  }

  ~X11Window() override {
    back.reset();
    if (dead) {
      // Xlib keeps a lost connection locked, so any further call on it, closing included, would
      // hang the host; what hangs on the connection is left behind.
      field.release();
      return;
    }
    ErrorTrap trap(display);
    cairo_surface_destroy(screen);
    if (gone) field->forget();
    field.reset();
    if (!gone) XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
  }

  void* handle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }

  void invalidate() override { paintPending = true; }

  void processEvents() override {
    runEventRound(
        display, dead, gone, paintPending, [this](XEvent& event) { dispatch(event); },
        [this] {
          client.paint(*back);
          copyToScreen(screen, back->surface());
        });
  }

  void setShown(bool shown) override {
    if (dead || gone) return;
    ErrorTrap trap(display);
    if (shown) {
      XMapWindow(display, window);
    } else {
      XUnmapWindow(display, window);
    }
    // The host may look at the window as soon as it has asked: the round trip has it done.
    XSync(display, False);
  }

  void showEditField(int x, int y, int width, int height, const char* text) override {
    if (dead) return;
    ErrorTrap trap(display);
    field->show(x, y, width, height, text);
    XFlush(display);
  }

  void hideEditField() override {
    if (dead) return;
    ErrorTrap trap(display);
    field->hide();
    XFlush(display);
  }

  void editFieldText(char* text, int capacity) const override { field->text(text, capacity); }

 private:
  void dispatch(XEvent& event) {
    if (event.xany.window == field->window() && event.type != ClientMessage) {
      if (field->handle(event)) client.editFieldEntered();
      return;
    }
    if (drops.handle(event, client)) return;
    switch (event.type) {
      case Expose:
        paintPending = true;
        break;
      case ButtonPress:
        if (event.xbutton.button == Button1) press(event.xbutton);
        break;
      case ButtonRelease:
        // While the button is held the server reports the pointer to us wherever it goes (the
        // implicit grab), which is the capture the editor relies on for drags.
        if (event.xbutton.button == Button1) {
          held = false;
          client.mouse(MsgRelease, event.xbutton.x, event.xbutton.y, shiftIn(event.xbutton.state));
        }
        break;
      case MotionNotify:
        move(event.xmotion);
        break;
      case LeaveNotify:
        // Another grab took the pointer from ours, or ours ended (our window went out of sight)
        // with the button still down: its release goes elsewhere.
        if (event.xcrossing.mode == NotifyGrab || event.xcrossing.mode == NotifyUngrab) {
          loseCapture();
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window) {
          gone = true;
          field->forget();
        }
        break;
      default:
        break;
    }
  }

  void press(const XButtonEvent& event) {
    const uint32_t since = static_cast<uint32_t>(event.time) - static_cast<uint32_t>(pressTime);
    if (pressOpen && since <= kDoubleClickMilliseconds &&
        std::abs(event.x - pressX) <= kDoubleClickReach &&
        std::abs(event.y - pressY) <= kDoubleClickReach) {
      pressOpen = false;
      return;
    }
    pressOpen = true;
    pressTime = event.time;
    pressX = event.x;
    pressY = event.y;
    held = true;
    client.mouse(MsgPress, event.x, event.y, shiftIn(event.state));
  }

  // Only the latest of a run of motions matters to a drag, which works from the last position;
  // the run ends where Shift or the button changes, since each part moves by its own rule.
  void move(XMotionEvent motion) {
    constexpr unsigned int kRead = ShiftMask | Button1Mask;
    while (XEventsQueued(display, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(display, &next);
      if (next.type != MotionNotify || next.xmotion.window != window ||
          (next.xmotion.state & kRead) != (motion.state & kRead)) {
        break;
      }
      XNextEvent(display, &next);
      motion = next.xmotion;
    }
    // The button came up where we could not see it: the grab was broken first.
    if ((motion.state & Button1Mask) == 0) loseCapture();
    client.mouse(MsgMove, motion.x, motion.y, shiftIn(motion.state));
  }

  void loseCapture() {
    if (!held) return;
    held = false;
    client.captureLost();
  }

  Display* display;
  Window window;
  WindowClient& client;
  cairo_surface_t* screen;
  std::unique_ptr<CairoCanvas> back;
  std::unique_ptr<EditField> field;
  XdndTarget drops;

  // Asked for by host requests that may come on another thread than the one that paints.
  std::atomic<bool> paintPending{true};
  // Our window went with the host's; the connection itself still works.
  bool gone = false;
  // The connection to the server is lost.
  bool dead = false;

  // A press was reported and its release has not come.
  bool held = false;
  bool pressOpen = false;
  Time pressTime = 0;
  int pressX = 0;
  int pressY = 0;
};

}  // namespace

std::unique_ptr<EditorWindow> createEditorWindow(void* parent, int width, int height,
                                                 WindowClient& client) {
  // The host hands its window as the pointer's value.
  const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
  if (parentWindow == 0 || width < 1 || height < 1) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<EditorWindow> result;
  {
    ErrorTrap trap(display);
    XWindowAttributes parentAttributes;
    if (XGetWindowAttributes(display, parentWindow, &parentAttributes)) {
      XSetWindowAttributes attributes = {};
      attributes.event_mask = kWindowEvents;
      attributes.bit_gravity = NorthWestGravity;
      // The child takes the parent's depth and visual, which may be a host's own.
      const Window window = XCreateWindow(
          display, parentWindow, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
          0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBitGravity, &attributes);
      result = std::make_unique<X11Window>(display, window, parentAttributes.visual, width, height,
                                           client);
      XMapWindow(display, window);
      // Others may look for the window at once; the round trip also brings any error in here.
      XSync(display, False);
    }
  }
  if (!result) XCloseDisplay(display);
  return result;
}
