// Keeps X errors on our own connection from reaching the host's error handlers (Xlib's default
// ones end the process): a request on a window that went away with the host's window is harmless
// to us, and so, to the host, is losing our connection. Errors on the host's connections still go
// to the host's handlers.
#pragma once

#include <X11/Xlib.h>

class ErrorTrap {
 public:
  // Errors are reported while Xlib reads the connection, which it does only inside calls on it,
  // so holding a trap around every block of calls on display is enough.
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  Display* outerDisplay;
  bool outermost;
};
