// Small numeric helpers shared by the engine: conversions that truncate like a C cast for every
// value a sane patch produces, but never invoke undefined behaviour for the values a strange one
// can (huge, infinite or not a number).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/audio_thread.h"

// Half a turn and a whole one, as doubles and as the floats they round to.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr float kPiFloat = float(kPi);
constexpr float kTwoPiFloat = float(kTwoPi);

// Truncates toward zero like (int32_t)v, saturating at the int32 range; NaN gives 0.
inline int32_t truncToInt32(float v) KESTRUNE_AUDIO_THREAD {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();  // 2^31, exact as a float
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The same for a double.
inline int32_t truncToInt32(double v) KESTRUNE_AUDIO_THREAD {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
