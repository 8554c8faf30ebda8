// The canvas drawn with cairo onto an image surface, with the pixel rules of the editor's
// primitives: right and bottom edges exclusive, one-pixel lines without their end pixel, pens
// centred on the outline, no antialiasing of shapes. Where the pixels go (window, PNG) is the
// surface owner's business.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "platform/canvas.h"

class CairoCanvas : public Canvas {
 public:
  // Draws onto surface, keeping a reference of its own to it for its lifetime.
  explicit CairoCanvas(cairo_surface_t* surface);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  void selectPen(Colour colour, int width) override;
  void selectBrush(Colour colour) override;
  void selectFont(int height, uint32_t style) override;
  void setTextColour(Colour colour) override;

  void rectangle(int left, int top, int right, int bottom) override;
  void ellipse(int left, int top, int right, int bottom) override;
  void moveTo(int x, int y) override;
  void lineTo(int x, int y) override;
  void arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd) override;

  TextExtent textExtent(const char* text) override;
  void textOut(int x, int y, const char* text) override;
  void textOutClipped(int x, int y, const char* text, int left, int top, int right,
                      int bottom) override;

  // What has been drawn so far, for copying to a window or a file; flushed of pending drawing.
  cairo_surface_t* surface() const;

 private:
  void usePen();
  void setSource(Colour colour);
  // The part of the ellipse inscribed in the box, through the centres of its outermost pixels,
  // from the ray through (xStart, yStart) counter-clockwise on screen to the ray through
  // (xEnd, yEnd); the box is already in order and in range.
  void ellipsePath(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                   int yEnd);
  void thinLine(int x0, int y0, int x1, int y1);
  void wideLine(int x0, int y0, int x1, int y1);
  void textLine(int x, int y, int width, int thickness);
  // Where the drawing can show, in whole pixels: what lies outside is never sent to cairo, whose
  // fixed-point coordinates would wrap.
  void visibleBox(int& left, int& top, int& right, int& bottom);

  cairo_surface_t* target;
  cairo_t* cr;

  Colour penColour = 0;
  int penWidth = 1;
  Colour brushColour = 0xFFFFFF;
  Colour textColour = 0;

  // The current font: cell height in pixels, the face's size that gives that cell, where the
  // baseline sits below the cell's top, and the style bits.
  cairo_font_face_t* fontFace = nullptr;
  int fontHeight = 0;
  double fontSize = 0;
  int fontAscent = 0;
  uint32_t fontStyle = 0;

  int currentX = 0;
  int currentY = 0;
};

// Cairo and fontconfig keep their font caches for the life of the process; a program that wants
// a clean exit (and a quiet leak checker) drops them once it has drawn its last text.
void releaseFontCaches();
