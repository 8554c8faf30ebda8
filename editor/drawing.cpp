// The editor's look: the full and the partial repaint and each control kind, drawn with the
// canvas's primitives only. Nothing here changes the engine beyond paramValues, the marks and the
// repaint count, and that only while copying what a paint will draw.
#include "editor/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/controls.h"
#include "editor/qor_gui.h"

namespace {

// The value angle is taken in double precision: in single precision cos(90 degrees) is a hair
// below zero, which truncation turns into a pointer one pixel left of straight up.
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
constexpr float kKnobStart = 225.0f;  // degrees, where v = 0 points
constexpr float kKnobSweep = 270.0f;

constexpr float kPenShare = 0.12f;  // a knob's pen width per pixel of knob
constexpr int kMinKnobPen = 3;
constexpr int kPaintFontHeight = 10;

// Coordinates are truncated toward zero. Values no window can hold are limited first, so that an
// absurd scale or a sample that is not a number cannot make the conversion undefined.
int pixel(double coordinate) {
  constexpr int kLimit = 1000000;
  if (std::isnan(coordinate)) return 0;
  if (coordinate < -double(kLimit)) return -kLimit;
  if (coordinate > double(kLimit)) return kLimit;
  return int(coordinate);
}

float scale(const SynthEngine& engine) {
  return engine.editorScale;
}

// The font height of a control: its size times the scale, as an 8-bit number, 0 read as 1.
int fontHeight(const SynthEngine& engine, const ControlNode& control) {
  const uint8_t height = uint8_t(pixel(float(control.fontSize) * scale(engine)));
  return height == 0 ? 1 : height;
}

// What a control shows. A knob shows its parameter as the patch holds it, value and text: the
// cache may hold a drag's unquantised value, which a full repaint would replace by the patch's,
// and a partial repaint must draw what a full one would. A label or button shows its caption,
// the name box the name (a patch need not have terminated it within its field).
void copyShown(const SynthEngine& engine, const ControlNode& control, Shown& shown) {
  char(&text)[kShownTextBytes] = shown.text;
  text[0] = '\0';
  shown.value = currentValue(engine, control);
  if (control.kind == KindKnob) {
    char value[kScratchTextBytes];
    const float readBack = engine.getParameter(control.param, value);
    if (isParameterControl(engine, control)) shown.value = readBack;
    std::snprintf(text, sizeof text, "%s", value);
    return;
  }
  if (control.text == nullptr) return;
  size_t limit = sizeof text - 1;
  if (control.kind == KindTextBox) {
    const size_t capacity = control.textCapacity > 0 ? size_t(control.textCapacity) : 0;
    limit = std::min({limit, capacity, size_t(kPatchNameBytes)});
  }
  const size_t length = strnlen(control.text, limit);
  std::memcpy(text, control.text, length);
  text[length] = '\0';
}

void drawButton(Canvas& dc, const SynthEngine& engine, const ControlNode& control,
                const ScaledRect& r, const Shown& shown) {
  drawBevelBox(dc, r.left, r.top, r.left + r.width, r.top + r.height, control.faceColour,
               engine.editorLineColour);
  if (control.fontSize == 0) return;
  makeFont(dc, fontHeight(engine, control), control.style);
  drawCenteredText(dc, r.left, r.top, r.width, r.height, shown.text, control.inkColour);
}

void drawKnob(Canvas& dc, const SynthEngine& engine, const ControlNode& control,
              const ScaledRect& r, const Shown& shown) {
  const int w = r.width;
  const float d = float(w);
  const int radius = w / 2;
  const int cx = r.left + radius;
  const int cy = r.top + radius;  // from the width too: the knob is square
  const double theta = double(kKnobStart - kKnobSweep * shown.value) * kDegrees;
  const double cosine = std::cos(theta);
  const double sine = std::sin(theta);

  int pw = pixel(kPenShare * d);
  if (pw < kMinKnobPen) pw = kMinKnobPen;
  const int left = r.left + pw / 2 + 1;
  const int top = r.top + pw / 2 + 1;
  const int right = r.left + w - pw / 2 - 1;
  const int bottom = r.top + r.height - pw / 2 - 1;

  // The track runs from a little below the right-hand horizontal over the top to 225 degrees,
  // leaving the gap at the bottom open.
  const int endX = pixel(float(cx) - 0.70710683f * d);
  const int endY = pixel(float(cy) + 0.70710671f * d);
  dc.selectPen(kTrackColour, pw);
  dc.arc(left, top, right, bottom, pixel(float(cx) + 0.70710665f * d),
         pixel(float(cy) + 0.57357657f * d), endX, endY);

  dc.selectPen(control.inkColour, pw);
  const int startX = pixel(cx + d * cosine);
  const int startY = pixel(cy - d * sine);
  // Equal points would make the canvas draw a full ring; at v = 0 there is no value arc at all.
  if (startX != endX || startY != endY)
    dc.arc(left, top, right, bottom, startX, startY, endX, endY);

  drawKnobBody(dc, r.left + pw, r.top + pw, r.left + w - pw, r.top + w - pw, control.faceColour,
               engine.editorLineColour);

  dc.selectPen(scaleColour(control.faceColour, kHighlight), pw);
  const double outer = double(w - pw) * 0.5;
  const double inner = double(radius) - 1.5 * double(pw);
  dc.moveTo(pixel(cx + outer * cosine), pixel(cy - outer * sine));
  dc.lineTo(pixel(cx + inner * cosine), pixel(cy - inner * sine));

  if (control.fontSize == 0) return;
  makeFont(dc, fontHeight(engine, control), control.style);
  drawCenteredText(dc, r.left, r.top, r.width, r.height, shown.text, control.inkColour);
}

void drawTextBox(Canvas& dc, const SynthEngine& engine, const ControlNode& control,
                 const ScaledRect& r, const Shown& shown, bool isFocused) {
  dc.selectPen(isFocused ? kFocusPen : engine.editorLineColour, 1);
  dc.selectBrush(isFocused ? kFocusBrush : control.faceColour);
  dc.rectangle(r.left, r.top, r.left + r.width, r.top + r.height);
  makeFont(dc, fontHeight(engine, control), control.style);
  drawCenteredText(dc, r.left, r.top, r.width, r.height, shown.text, control.inkColour);
}

void drawWaveView(Canvas& dc, const SynthEngine& engine, const ControlNode& control,
                  const ScaledRect& r, const Shown& shown) {
  dc.selectPen(engine.editorLineColour, 1);
  dc.selectBrush(control.faceColour);
  dc.rectangle(r.left, r.top, r.left + r.width, r.top + r.height);
  dc.selectPen(control.inkColour, 1);
  const TraceData* trace = shown.trace;
  if (trace == nullptr || trace->samples == nullptr || trace->count < 1) return;

  const float sx = float(r.width) / float(trace->count);
  const float sy = float(r.height) / (trace->high - trace->low);
  const float base = float(r.top + r.height);  // the bottom edge
  const float* samples = trace->samples;
  dc.moveTo(r.left, pixel(base - (samples[0] - trace->low) * sy));
  for (int32_t i = 1; i < trace->count; ++i) {
    dc.lineTo(pixel(float(r.left) + float(i) * sx), pixel(base - (samples[i] - trace->low) * sy));
  }
}

void drawShown(Canvas& dc, const SynthEngine& engine, const ControlNode& control,
               const Shown& shown, bool isFocused) {
  const ScaledRect r = scaledGeometry(engine, control);
  switch (control.kind) {
    case KindButton:
      drawButton(dc, engine, control, r, shown);
      break;
    case KindKnob:
      drawKnob(dc, engine, control, r, shown);
      break;
    case KindLabel:  // a text box that never has the focus
      drawTextBox(dc, engine, control, r, shown, false);
      break;
    case KindTextBox:
      drawTextBox(dc, engine, control, r, shown, isFocused);
      break;
    case KindWaveView:
      drawWaveView(dc, engine, control, r, shown);
      break;
    default:
      break;
  }
}

}  // namespace

ScaledRect scaledGeometry(const SynthEngine& engine, const ControlNode& control) {
  const float s = scale(engine);
  ScaledRect r{pixel(float(control.x) * s), pixel(float(control.y) * s),
               pixel(float(control.width) * s), pixel(float(control.height) * s)};
  if (r.width == 0) r.width = 1;
  if (r.height == 0) r.height = 1;
  return r;
}

Colour scaleColour(Colour colour, float factor) {
  Colour scaled = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const float channel = float((colour >> shift) & 0xFFu) * factor;
    int c = pixel(channel);
    if (c > 0xFF) c = 0xFF;
    if (c < 0) c = 0;
    scaled |= Colour(c) << shift;
  }
  return scaled;
}

void makeFont(Canvas& dc, int height, uint32_t style) {
  dc.selectFont(height, style & (kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut));
}

void drawCenteredText(Canvas& dc, int left, int top, int width, int height, const char* text,
                      Colour colour) {
  if (text == nullptr || text[0] == 0) return;
  dc.setTextColour(colour);
  const TextExtent extent = dc.textExtent(text);
  dc.textOutClipped(left + (width - extent.width) / 2, top + (height - extent.height) / 2, text,
                    left, top, left + width, top + height);
}

void drawBevelBox(Canvas& dc, int left, int top, int right, int bottom, Colour colour,
                  Colour lineColour) {
  dc.selectPen(lineColour, 1);
  dc.selectBrush(scaleColour(colour, kFaceLift));
  dc.rectangle(left, top, right, bottom);

  dc.selectPen(scaleColour(colour, kShadow), 1);
  dc.moveTo(left + 1, bottom - 2);
  dc.lineTo(right - 2, bottom - 2);
  dc.lineTo(right - 2, top);

  dc.selectPen(scaleColour(colour, kHighlight), 1);
  dc.moveTo(left + 1, bottom - 3);
  dc.lineTo(left + 1, top);
  dc.lineTo(right - 2, top);
}

void drawKnobBody(Canvas& dc, int left, int top, int right, int bottom, Colour colour,
                  Colour lineColour) {
  const int size = right - left;
  const float d = float(size);
  const int g = size / 2;
  const float cx = float(left + g);
  const float cy = float(top + g);

  dc.selectPen(lineColour, 1);
  dc.selectBrush(colour);
  dc.ellipse(left, top, right, bottom);

  // Light from the upper left: the rim from 45 to 195 degrees lit, from 225 to 15 in shadow.
  dc.selectPen(scaleColour(colour, kHighlight), 1);
  dc.arc(left + 1, top + 1, right - 1, bottom - 1, pixel(cx + 0.70710677f * d),
         pixel(cy - 0.70710677f * d), pixel(cx - 0.9659258f * d), pixel(cy + 0.25881907f * d));
  dc.selectPen(scaleColour(colour, kShadow), 1);
  dc.arc(left + 1, top + 1, right - 1, bottom - 1, pixel(cx - 0.70710683f * d),
         pixel(cy + 0.70710671f * d), pixel(cx + 0.9659258f * d), pixel(cy - 0.25881904f * d));
}

void drawControl(Canvas& dc, const SynthEngine& engine, const ControlNode& control,
                 const ControlNode* focused) {
  Shown shown{0.0f, {}, control.trace};
  copyShown(engine, control, shown);
  drawShown(dc, engine, control, shown, &control == focused);
}

void copyForPaint(SynthEngine& engine, PaintCopy& copy) {
  copy.full = engine.updateCounter > 0;
  if (copy.full) {
    engine.refreshParameterCache();
    --engine.updateCounter;
  }
  copy.count = 0;
  for (ControlNode* node = engine.controlList; node != nullptr && copy.count < kMaxPaintedControls;
       node = node->next) {
    // A full repaint leaves the marks alone: only the partial repaint that draws a marked
    // control clears its mark.
    if (!copy.full && !node->redraw) continue;
    if (!copy.full) node->redraw = false;
    const int k = copy.count++;
    copy.original[k] = node;
    copy.controls[k] = *node;
    Shown& shown = copy.shown[k];
    copyShown(engine, *node, shown);
    shown.trace = nullptr;
    if (node->trace != nullptr) {
      const TraceData& trace = *node->trace;
      const size_t count =
          trace.samples != nullptr && trace.count > 0 ? size_t(trace.count) : size_t(0);
      copy.samples.assign(trace.samples, trace.samples + count);
      copy.trace = trace;
      copy.trace.samples = copy.samples.data();
      shown.trace = &copy.trace;
    }
  }
}

void drawPaintCopy(const SynthEngine& engine, Canvas& dc, const PaintCopy& copy,
                   const ControlNode* focused) {
  const float s = scale(engine);
  dc.selectPen(engine.editorLineColour, 1);
  dc.selectBrush(engine.editorBackColour);
  makeFont(dc, kPaintFontHeight, 0);

  if (copy.full) {
    // The editor's one-pixel border in the line colour, filled with the background.
    dc.rectangle(0, 0, pixel(float(engine.editorWidth) * s), pixel(float(engine.editorHeight) * s));
    for (int k = 0; k < copy.count; ++k)
      drawShown(dc, engine, copy.controls[k], copy.shown[k], copy.original[k] == focused);
    return;
  }
  for (int k = 0; k < copy.count; ++k) {
    const ControlNode& node = copy.controls[k];
    // Wiped to the background first: the back canvas still holds the control's last picture.
    dc.selectPen(engine.editorBackColour, 1);
    dc.selectBrush(engine.editorBackColour);
    dc.rectangle(pixel(float(node.x) * s), pixel(float(node.y) * s),
                 pixel(float(node.x + node.width) * s), pixel(float(node.y + node.height) * s));
    drawShown(dc, engine, node, copy.shown[k], copy.original[k] == focused);
  }
}

void qorGui::paint(Canvas& back) {
  // Until construction has finished the engine may be half made; the next paint draws instead.
  if (!owner.ready()) return;
  // Host requests on other threads change the patch, the parameter cache and the marks; they are
  // copied while those wait, and drawn with no one waiting.
  {
    EngineLook look(owner);
    copyForPaint(engine, paintCopy);
  }
  drawPaintCopy(engine, back, paintCopy, focused);
}
