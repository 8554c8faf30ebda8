// The canvas drawn with GDI on a device context, usually a memory one holding an off-screen
// bitmap. GDI's own rules are the canvas's: exclusive right and bottom edges, lines without their
// end point, counter-clockwise arcs. Which bitmap the context holds belongs to the caller.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/canvas.h"

class GdiCanvas : public Canvas {
 public:
  // Draws on dc, which must outlive the canvas; dc's own pen, brush and font come back at the end.
  explicit GdiCanvas(HDC dc);
  ~GdiCanvas() override;
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;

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

  HDC context() const { return dc; }

 private:
  // Selects made into the context in place of current, which is deleted unless it is the
  // context's own object from before the canvas; null leaves everything as it was.
  void replace(HGDIOBJ made, HGDIOBJ& current);

  HDC dc;
  // What the context held before the canvas, put back by the destructor.
  HGDIOBJ originalPen = nullptr;
  HGDIOBJ originalBrush = nullptr;
  HGDIOBJ originalFont = nullptr;
  // The canvas's own objects, selected now (null until the first of each is made).
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
};
