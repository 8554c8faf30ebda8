// Drawing the editor onto its back canvas: the full and the partial repaint, each kind of control,
// and the primitives they share (centred text, fonts, bevelled boxes, shaded knob bodies). Where
// the canvas's pixels go is the window's business.
#pragma once

#include <cstdint>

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

// Draws every control when updateCounter asks for it (refreshing paramValues from the patch
// first and counting the request down), otherwise only the controls marked for redraw, clearing
// their marks. focused is the control pressed last; a focused name box is drawn as being edited.
void paintEditor(SynthEngine& engine, Canvas& dc, const ControlNode* focused);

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
