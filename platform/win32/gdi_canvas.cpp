// The canvas primitives on GDI. Every pen, brush and font is made when selected and the one it
// replaces is deleted at once, so a paint of any length holds exactly one of each.
#include "platform/win32/gdi_canvas.h"

#include <cstring>

namespace {

// The face the editor's text has on Linux too, so that both look alike where it is installed;
// elsewhere the font mapper takes its nearest sans-serif face instead.
constexpr const char* kFaceName = "DejaVu Sans";

int textLength(const char* text) {
  return text == nullptr ? 0 : int(std::strlen(text));
}

}  // namespace

GdiCanvas::GdiCanvas(HDC dc) : dc(dc) {
  originalPen = GetCurrentObject(dc, OBJ_PEN);
  originalBrush = GetCurrentObject(dc, OBJ_BRUSH);
  originalFont = GetCurrentObject(dc, OBJ_FONT);
  // Text draws its glyphs only, never a background box.
  SetBkMode(dc, TRANSPARENT);
}

GdiCanvas::~GdiCanvas() {
  // The context's own objects go back in before ours are deleted: a selected object cannot be.
  if (pen != nullptr) {
    SelectObject(dc, originalPen);
    DeleteObject(pen);
  }
  if (brush != nullptr) {
    SelectObject(dc, originalBrush);
    DeleteObject(brush);
  }
  if (font != nullptr) {
    SelectObject(dc, originalFont);
    DeleteObject(font);
  }
}

void GdiCanvas::replace(HGDIOBJ made, HGDIOBJ& current) {
  if (made == nullptr) return;
  SelectObject(dc, made);
  if (current != nullptr) DeleteObject(current);
  current = made;
}

void GdiCanvas::selectPen(Colour colour, int width) {
  replace(CreatePen(PS_SOLID, width, COLORREF(colour)), pen);
}

void GdiCanvas::selectBrush(Colour colour) {
  replace(CreateSolidBrush(COLORREF(colour)), brush);
}

void GdiCanvas::selectFont(int height, uint32_t style) {
  replace(CreateFontA(height, 0, 0, 0, (style & kFontBold) != 0 ? FW_BOLD : FW_NORMAL,
                      (style & kFontItalic) != 0, (style & kFontUnderline) != 0,
                      (style & kFontStrikeOut) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, kFaceName),
          font);
}

void GdiCanvas::setTextColour(Colour colour) {
  SetTextColor(dc, COLORREF(colour));
}

void GdiCanvas::rectangle(int left, int top, int right, int bottom) {
  Rectangle(dc, left, top, right, bottom);
}

void GdiCanvas::ellipse(int left, int top, int right, int bottom) {
  Ellipse(dc, left, top, right, bottom);
}

void GdiCanvas::moveTo(int x, int y) {
  MoveToEx(dc, x, y, nullptr);
}

void GdiCanvas::lineTo(int x, int y) {
  LineTo(dc, x, y);
}

void GdiCanvas::arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                    int yEnd) {
  // The context's arc direction is counter-clockwise unless someone changed it; ours never does.
  Arc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

TextExtent GdiCanvas::textExtent(const char* text) {
  SIZE size{0, 0};
  const int length = textLength(text);
  if (length > 0) {
    GetTextExtentPoint32A(dc, text, length, &size);
  } else {
    // An empty text is as tall as the font's cell.
    TEXTMETRICA metrics{};
    if (GetTextMetricsA(dc, &metrics)) size.cy = metrics.tmHeight;
  }
  return {int(size.cx), int(size.cy)};
}

void GdiCanvas::textOut(int x, int y, const char* text) {
  const int length = textLength(text);
  if (length > 0) TextOutA(dc, x, y, text, length);
}

void GdiCanvas::textOutClipped(int x, int y, const char* text, int left, int top, int right,
                               int bottom) {
  const int length = textLength(text);
  RECT box = {left, top, right, bottom};
  if (length > 0) ExtTextOutA(dc, x, y, ETO_CLIPPED, &box, text, UINT(length), nullptr);
}
