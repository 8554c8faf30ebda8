// The standalone program's window as a test finds and reads it on the private X server of
// xvfb_environment.h: found by its title, its pixels read back, its strip compared with the
// strip drawn headless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/image_canvas.h"
#include "plugin/standalone/program_strip.h"
#include "tests/editor_pixels.h"
#include "tests/xvfb_environment.h"
// Last: the X headers define macros that clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

// Round trips given to the program to show what a test waits for; only a guard against a hang.
constexpr int kLookRounds = 20000;

inline std::string windowName(Window window) {
  char* name = nullptr;
  std::string found;
  if (XFetchName(testDisplay(), window, &name) && name != nullptr) found = name;
  if (name != nullptr) XFree(name);
  return found;
}

// The top-level window titled Kestrune, or 0.
inline Window findProgramWindow() {
  Display* display = testDisplay();
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count)) {
    for (unsigned i = 0; i < count && found == 0; ++i)
      if (windowName(children[i]) == "Kestrune") found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Pixels of a window's box as 0x00BBGGRR, row by row; empty when it cannot be read.
inline std::vector<uint32_t> capture(Window window, int width, int height) {
  XImage* image =
      XGetImage(testDisplay(), window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long rgb = XGetPixel(image, x, y);
      pixels.push_back(uint32_t(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)));
    }
  }
  XDestroyImage(image);
  return pixels;
}

// The strip as the program draws it for program, headless.
inline std::vector<uint32_t> stripPicture(int32_t program, const std::string& name) {
  ImageCanvas canvas(kEditorWidth, kStripHeight);
  paintProgramStrip(canvas, kEditorWidth, program, name.c_str());
  std::vector<uint32_t> pixels;
  for (int y = 0; y < kStripHeight; ++y)
    for (int x = 0; x < kEditorWidth; ++x)
      pixels.push_back(canvas.pixel(x, y));
  return pixels;
}

// Looks at the window until it shows pixels; answers whether it came to.
inline bool shows(Window window, int width, int height, const std::vector<uint32_t>& pixels) {
  for (int round = 0; round < kLookRounds; ++round) {
    if (capture(window, width, height) == pixels) return true;
    XSync(testDisplay(), False);
  }
  return false;
}
