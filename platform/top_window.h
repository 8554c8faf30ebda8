// A program's own top-level window, as the window system gives it: a title, a fixed size, a strip
// along its top that the program's client paints and clicks, and below the strip an area that an
// editor opens into as it opens into a host's window. Each window system implements it (x11/);
// the program never sees the window system itself.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/canvas.h"
#include "platform/editor_window.h"

// Implemented by the program: what the window asks of it for the strip.
class TopWindowClient {
 public:
  virtual ~TopWindowClient() = default;
  // Draw the whole strip into back, which is as wide as the window and as tall as the strip; the
  // window copies it to the screen afterwards.
  virtual void paintStrip(Canvas& back) = 0;
  // A press or release of the left button at strip coordinates.
  virtual void stripMouse(WindowMessage message, int x, int y) = 0;
};

class TopWindow {
 public:
  virtual ~TopWindow() = default;

  // The area below the strip, as the handle an editor's open takes for its parent.
  virtual void* area() const = 0;

  // Asks for a paint of the strip.
  virtual void invalidateStrip() = 0;

  // Gives the window the icon that docks and task switchers show: size pixels square, 0xAARRGGBB
  // row by row from the top.
  virtual void setIcon(const uint32_t* pixels, int size) = 0;

  // Handles the window's pending events, calling the client; never waits for one.
  virtual void processEvents() = 0;

  // The user asked to close the window, or the window system took it away.
  virtual bool closed() const = 0;
};

// Creates and shows the window titled title, width pixels wide, the strip stripHeight and the area
// areaHeight pixels tall; className files it with the window system. Null when there is no
// display or the window system refuses.
std::unique_ptr<TopWindow> createTopWindow(const char* title, const char* className, int width,
                                           int stripHeight, int areaHeight,
                                           TopWindowClient& client);
