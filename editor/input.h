// Reading the mouse and file drops: which control a point falls on. The gestures themselves are
// qorGui's handleMouse and handleDrop (input.cpp).
#pragma once

#include "engine/synth_engine.h"

// Knob drags move this much slower while Shift is held.
constexpr float kFineFactor = 0.2f;

// The first control of controlList whose scaled rectangle holds (x, y), edges included; null when
// the point is on none.
ControlNode* hitTest(const SynthEngine& engine, int x, int y);
