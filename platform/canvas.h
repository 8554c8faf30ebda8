// A drawing surface in the terms the editor draws in: solid pens of a width, solid brushes, fonts
// made from a height and style bits, rectangles whose right and bottom edges are exclusive, lines
// from a current point, elliptical arcs counter-clockwise between two radial points, ellipses,
// text extents and text drawn without a background. Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>

using Colour = uint32_t;

// Font style bits.
constexpr uint32_t kFontBold = 1u << 24;
constexpr uint32_t kFontItalic = 1u << 25;
constexpr uint32_t kFontUnderline = 1u << 26;
constexpr uint32_t kFontStrikeOut = 1u << 27;

struct TextExtent {
  int width;
  int height;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // The current pen outlines and draws lines and arcs; the current brush fills; the current font
  // and text colour draw text. Each stays until replaced.
  virtual void selectPen(Colour colour, int width) = 0;
  virtual void selectBrush(Colour colour) = 0;
  virtual void selectFont(int height, uint32_t style) = 0;
  virtual void setTextColour(Colour colour) = 0;

  // Outlined with the pen and filled with the brush over left..right-1, top..bottom-1.
  virtual void rectangle(int left, int top, int right, int bottom) = 0;
  virtual void ellipse(int left, int top, int right, int bottom) = 0;

  // A line from the current point to (x, y), which becomes the current point; the end point
  // itself is not drawn.
  virtual void moveTo(int x, int y) = 0;
  virtual void lineTo(int x, int y) = 0;

  // The part of the ellipse bounded by the box from where the ray from its centre through
  // (xStart, yStart) meets it, counter-clockwise on screen, to where the ray through (xEnd, yEnd)
  // meets it. Equal rays draw the whole ellipse.
  virtual void arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                   int yEnd) = 0;

  virtual TextExtent textExtent(const char* text) = 0;
  // Text whose cell's top-left corner is (x, y), in the current font and text colour.
  virtual void textOut(int x, int y, const char* text) = 0;
  // The same, showing only what falls within left..right-1, top..bottom-1: text never reaches
  // past the control it belongs to, where only a full repaint would wipe it again.
  virtual void textOutClipped(int x, int y, const char* text, int left, int top, int right,
                              int bottom) = 0;
};
