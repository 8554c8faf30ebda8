// The per-sample arithmetic of a voice that the reference loop and the side-by-side paths share.
// Everything here has internal linkage and calls no inline function of the standard library, so
// that a file built for another instruction set can include it without sharing code with this
// one (see voice_lanes_kernel.h).
#pragma once

#include <math.h>

#include "engine/audio_thread.h"

namespace {

constexpr float kVelocityGainScale = 7.874016e-5f;  // 0.01 / 127: gain percent and velocity

// Wraps a read position into [0, n). Positions within a period or two cost a subtraction, as
// for every sane patch; a far-out one is reduced exactly, and one that is not finite (or lands
// on n through rounding) restarts at 0.
inline float wrapPosition(float x, float n) KESTRUNE_AUDIO_THREAD {
  if (x >= n) {
    x -= n;
    if (x >= n) x = fmodf(x, n);
  } else if (x < 0.0f) {
    x += n;
    if (x < 0.0f) x = fmodf(x, n) + n;
  }
  return (x >= 0.0f && x < n) ? x : 0.0f;
}

}  // namespace
