// The strip's look, in the editor's colours and with its bevelled buttons, and where its buttons
// lie.
#include "plugin/standalone/program_strip.h"

#include <cstdio>

#include "editor/controls.h"
#include "editor/drawing.h"
#include "engine/engine_state.h"
#include "engine/patch_record.h"

namespace {

struct Box {
  int left, top, right, bottom;
  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

constexpr Box kPrevious = {4, 4, 36, 24};
constexpr Box kNext = {40, 4, 72, 24};
constexpr int kNameLeft = 78;
constexpr int kEdge = 4;
constexpr int kTextHeight = kFontSize;

constexpr Colour kButtonColour = 0xCCCCCC;
constexpr Colour kNameColour = 0xEEEEEE;
constexpr Colour kInkColour = 0x000000;

void drawButton(Canvas& dc, const Box& box, const char* text) {
  drawBevelBox(dc, box.left, box.top, box.right, box.bottom, kButtonColour, kLineColour);
  drawCenteredText(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, text,
                   kInkColour);
}

}  // namespace

StripButton stripButtonAt(int x, int y) {
  if (kPrevious.holds(x, y)) return StripButton::Previous;
  if (kNext.holds(x, y)) return StripButton::Next;
  return StripButton::None;
}

int32_t steppedProgram(int32_t program, StripButton button) {
  switch (button) {
    case StripButton::Previous:
      return (program + kProgramCount - 1) % kProgramCount;
    case StripButton::Next:
      return (program + 1) % kProgramCount;
    case StripButton::None:
      break;
  }
  return program;
}

void paintProgramStrip(Canvas& dc, int width, int32_t program, const char* name) {
  dc.selectPen(kLineColour, 1);
  dc.selectBrush(kBackColour);
  dc.rectangle(0, 0, width, kStripHeight);
  makeFont(dc, kTextHeight, kFontBold);
  drawButton(dc, kPrevious, "<");
  drawButton(dc, kNext, ">");
  const Box field = {kNameLeft, kPrevious.top, width - kEdge, kPrevious.bottom};
  dc.selectPen(kLineColour, 1);
  dc.selectBrush(kNameColour);
  dc.rectangle(field.left, field.top, field.right, field.bottom);
  char text[kPatchNameBytes + 16];
  std::snprintf(text, sizeof text, "%d  %s", int(program), name);
  makeFont(dc, kTextHeight, 0);
  dc.setTextColour(kInkColour);
  const TextExtent extent = dc.textExtent(text);
  dc.textOutClipped(field.left + kEdge, field.top + (field.bottom - field.top - extent.height) / 2,
                    text, field.left + 1, field.top + 1, field.right - 1, field.bottom - 1);
}
