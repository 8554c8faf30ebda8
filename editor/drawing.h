// Drawing the editor onto its back canvas: the full and the partial repaint, each kind of control,
// and the primitives they share (centred text, fonts, bevelled boxes, shaded knob bodies). Where
// the canvas's pixels go is the window's business.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/synth_engine.h"
#include "platform/canvas.h"

constexpr Colour kTrackColour = 0x555555;
constexpr Colour kFocusPen = 0xFF9999;
constexpr Colour kFocusBrush = 0xCCCCCC;
constexpr float kHighlight = 1.3f;
constexpr float kShadow = 0.8f;
constexpr float kFaceLift = 1.1f;

// A control's rectangle in pixels: its editor units times the editor scale, truncated, with an
// empty extent counted as one pixel.
struct ScaledRect {
  int left, top, width, height;
};
ScaledRect scaledGeometry(const SynthEngine& engine, const ControlNode& control);

constexpr int kShownTextBytes = 64;
constexpr int kMaxPaintedControls = 64;

// What a control shows: its value, its text and, for the wave display, the trace.
struct Shown {
  float value;
  char text[kShownTextBytes];
  const TraceData* trace;
};

// What one paint draws, copied out of the engine: every control when updateCounter asks for it,
// otherwise those marked for redraw, each as it was at the copy.
struct PaintCopy {
  bool full = false;
  int count = 0;
  const ControlNode* original[kMaxPaintedControls] = {};
  ControlNode controls[kMaxPaintedControls] = {};
  Shown shown[kMaxPaintedControls] = {};
  TraceData trace = {};
  std::vector<float> samples;  // the wave display's trace
};

// Takes what the next paint draws: for a full repaint it refreshes paramValues from the patch
// and counts updateCounter down, for a partial one it clears the marks of the controls taken.
// Meant to run while host requests on other threads are held off (the owner's look).
void copyForPaint(SynthEngine& engine, PaintCopy& copy);

// Draws the copy: a full repaint with the editor's border, or each control over a wiped patch of
// background. focused is the control pressed last; a focused name box is drawn as being edited.
void drawPaintCopy(const SynthEngine& engine, Canvas& dc, const PaintCopy& copy,
                   const ControlNode* focused);

void drawControl(Canvas& dc, const SynthEngine& engine, const ControlNode& control,
                 const ControlNode* focused);

void drawCenteredText(Canvas& dc, int left, int top, int width, int height, const char* text,
                      Colour colour);
void makeFont(Canvas& dc, int height, uint32_t style);
void drawBevelBox(Canvas& dc, int left, int top, int right, int bottom, Colour colour,
                  Colour lineColour);
void drawKnobBody(Canvas& dc, int left, int top, int right, int bottom, Colour colour,
                  Colour lineColour);

// Each channel times factor, truncated and limited to 255.
Colour scaleColour(Colour colour, float factor);
