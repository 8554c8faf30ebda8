// The scoped X error handler of our own connection.
#include "platform/x11/error_trap.h"

namespace {

// The display whose errors are ignored now, and the handler that was in place before the
// outermost trap, which keeps every other display's errors.
Display* trappedDisplay = nullptr;
XErrorHandler hostHandler = nullptr;
XIOErrorHandler hostIOHandler = nullptr;

int ignoreOwnErrors(Display* display, XErrorEvent* error) {
  if (display == trappedDisplay) return 0;
  return hostHandler ? hostHandler(display, error) : 0;
}

// Returning lets Xlib go on to the connection's exit handler, which marks it lost instead of
// ending the process as the default handler would.
int surviveOwnConnectionLoss(Display* display) {
  if (display == trappedDisplay) return 0;
  return hostIOHandler ? hostIOHandler(display) : 0;
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : outerDisplay(trappedDisplay) {
  const XErrorHandler before = XSetErrorHandler(ignoreOwnErrors);
  const XIOErrorHandler ioBefore = XSetIOErrorHandler(surviveOwnConnectionLoss);
  outermost = before != ignoreOwnErrors;
  if (outermost) {
    hostHandler = before;
    hostIOHandler = ioBefore;
  }
  trappedDisplay = display;
}

ErrorTrap::~ErrorTrap() {
  trappedDisplay = outerDisplay;
  if (outermost) {
    XSetErrorHandler(hostHandler);
    XSetIOErrorHandler(hostIOHandler);
  }
}
