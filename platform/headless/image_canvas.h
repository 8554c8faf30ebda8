// The canvas on an image in memory, with no display: what tests read pixels from and what tools
// save as PNG pictures. Drawing itself is the cairo canvas's.
#pragma once

#include "platform/cairo/cairo_canvas.h"

class ImageCanvas : public CairoCanvas {
 public:
  // A width x height image, black until drawn on.
  ImageCanvas(int width, int height);

  int width() const;
  int height() const;

  // The colour at (x, y) as 0x00BBGGRR; 0 outside the image.
  Colour pixel(int x, int y) const;
  // Fills the whole image with colour, leaving pens, brush and font as they are.
  void clear(Colour colour);
  // Saves the image as a PNG file; false when it could not be written.
  bool writePng(const char* path) const;
};
