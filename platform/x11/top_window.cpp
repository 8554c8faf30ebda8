// The program's top-level window on X11, on a connection of its own: fixed in size by the hints a
// window manager reads, closed through the manager's delete protocol, its strip painted from an
// off-screen cairo image. The editor opens into the area child on the editor's own connection.
#include "platform/top_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/cairo/cairo_canvas.h"
#include "platform/x11/error_trap.h"
#include "platform/x11/event_round.h"

namespace {

constexpr long kTopEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;

class X11TopWindow final : public TopWindow {
 public:
  X11TopWindow(Display* display, Window top, Window area, int width, int stripHeight,
               TopWindowClient& client)
      : display(display), top(top), areaWindow(area), stripHeight(stripHeight), client(client) {
    screen = cairo_xlib_surface_create(display, top, DefaultVisual(display, DefaultScreen(display)),
                                       width, stripHeight);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, stripHeight);
    back = std::make_unique<CairoCanvas>(image);
    cairo_surface_destroy(image);
    deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    XSetWMProtocols(display, top, &deleteAtom, 1);
    // A lost server ends the window, not the program: it still saves its state on the way out.
    XSetIOErrorExitHandler(
        display, [](Display*, void* self) { static_cast<X11TopWindow*>(self)->dead = true; }, this);
  }

  ~X11TopWindow() override {
    back.reset();
    // Xlib keeps a lost connection locked; what hangs on it is left behind.
    if (dead) return;
    ErrorTrap trap(display);
    cairo_surface_destroy(screen);
    if (!gone) XDestroyWindow(display, top);
    XSync(display, False);
    XCloseDisplay(display);
  }

  void* area() const override {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(areaWindow));
  }

  void invalidateStrip() override { paintPending = true; }

  // Format 32 properties travel as longs, whatever their width, each holding one pixel.
  void setIcon(const uint32_t* pixels, int size) override {
    if (dead || size < 1) return;
    std::vector<long> icon;
    icon.reserve(2 + size_t(size) * size_t(size));
    icon.push_back(size);
    icon.push_back(size);
    icon.insert(icon.end(), pixels, pixels + size_t(size) * size_t(size));
    ErrorTrap trap(display);
    XChangeProperty(display, top, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    int(icon.size()));
    XFlush(display);
  }

  void processEvents() override {
    runEventRound(
        display, dead, gone, paintPending, [this](XEvent& event) { dispatch(event); },
        [this] {
          client.paintStrip(*back);
          copyToScreen(screen, back->surface());
        });
  }

  bool closed() const override { return closing || gone || dead; }

 private:
  void dispatch(const XEvent& event) {
    if (event.xany.window != top) return;
    switch (event.type) {
      case Expose:
        if (event.xexpose.y < stripHeight) paintPending = true;
        break;
      case ButtonPress:
      case ButtonRelease:
        if (event.xbutton.button == Button1 && event.xbutton.y < stripHeight) {
          client.stripMouse(event.type == ButtonPress ? MsgPress : MsgRelease, event.xbutton.x,
                            event.xbutton.y);
        }
        break;
      case ClientMessage:
        if (event.xclient.message_type == protocolsAtom && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom) {
          closing = true;
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == top) gone = true;
        break;
      default:
        break;
    }
  }

  Display* display;
  Window top;
  Window areaWindow;
  int stripHeight;
  TopWindowClient& client;
  cairo_surface_t* screen = nullptr;
  std::unique_ptr<CairoCanvas> back;
  Atom deleteAtom = 0;
  Atom protocolsAtom = 0;
  bool paintPending = true;
  bool closing = false;  // the window manager passed on the user's close
  bool gone = false;     // someone destroyed the window
  bool dead = false;     // the connection to the server is lost
};

// The title both as the old Latin-1 property and as the UTF-8 one managers prefer; the class
// hint names the program (className) and its kind by the title, as docks group windows by them.
void nameWindow(Display* display, Window window, const char* title, const char* className) {
  XStoreName(display, window, title);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
  std::string name = className;
  std::string kind = title;
  XClassHint hint = {name.data(), kind.data()};
  XSetClassHint(display, window, &hint);
}

// The least and the greatest size both the window's own, which managers take as not resizable.
void fixSize(Display* display, Window window, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  hints->flags = PSize | PMinSize | PMaxSize;
  hints->width = hints->min_width = hints->max_width = width;
  hints->height = hints->min_height = hints->max_height = height;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
}

}  // namespace

std::unique_ptr<TopWindow> createTopWindow(const char* title, const char* className, int width,
                                           int stripHeight, int areaHeight,
                                           TopWindowClient& client) {
  if (width < 1 || stripHeight < 1 || areaHeight < 1) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  std::unique_ptr<TopWindow> result;
  {
    ErrorTrap trap(display);
    const int screen = DefaultScreen(display);
    const int height = stripHeight + areaHeight;
    const Window top = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height), 0,
        BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, top, kTopEvents);
    nameWindow(display, top, title, className);
    fixSize(display, top, width, height);
    // The editor's parent: it selects nothing, so the editor's own window takes the input.
    const Window area =
        XCreateSimpleWindow(display, top, 0, stripHeight, unsigned(width), unsigned(areaHeight), 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    result = std::make_unique<X11TopWindow>(display, top, area, width, stripHeight, client);
    XMapWindow(display, area);
    XMapWindow(display, top);
    // The editor's connection looks the area up at once; the round trip puts it on the server.
    XSync(display, False);
  }
  if (result == nullptr) XCloseDisplay(display);
  return result;
}
