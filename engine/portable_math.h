// Sine, cosine, arctangent and powers of two with the same bits on every platform. The C libraries'
// float functions part in the last bit for about one argument in a hundred, and the wave tables,
// the filter coefficients and the phases that run on them carry such bits into the sound: the same
// patch would play differently on Linux and on Windows. These work in double precision from
// polynomials and IEEE operations alone (the engine is built without contraction), so that each
// result is the correctly rounded value for all but the rarest arguments.
#pragma once

#include "engine/audio_thread.h"
#include "engine/vector_types.h"

double portableSin(double x) KESTRUNE_AUDIO_THREAD;
double portableCos(double x) KESTRUNE_AUDIO_THREAD;
double portableAtan(double x) KESTRUNE_AUDIO_THREAD;
double portableExp2(double x) KESTRUNE_AUDIO_THREAD;

inline float portableSin(float x) KESTRUNE_AUDIO_THREAD {
  return float(portableSin(double(x)));
}
inline float portableCos(float x) KESTRUNE_AUDIO_THREAD {
  return float(portableCos(double(x)));
}
inline float portableAtan(float x) KESTRUNE_AUDIO_THREAD {
  return float(portableAtan(double(x)));
}
inline float portableExp2(float x) KESTRUNE_AUDIO_THREAD {
  return float(portableExp2(double(x)));
}

// The reduction's constants and the polynomials, over a double or a vector of doubles, so that a
// vector form computes bit for bit what the functions above compute. Each file has its own copy:
// one built for another instruction set must share no code with the rest.
namespace portable_detail {
namespace {

constexpr double kTwoOverPi = 0.63661977236758134308;
// pi / 2 in three parts, the first two with their low bits zero, so that k times each is exact
// for every quadrant count k below 2^20.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624879595063154e-21;

// sin and cos of r in [-pi/4, pi/4].
template <class D>
inline D sinKernel(D r) KESTRUNE_AUDIO_THREAD {
  const D r2 = r * r;
  D p = r2 * (1.0 / 1307674368000.0) - 1.0 / 6227020800.0;  // from 1/15!
  p = p * r2 + 1.0 / 39916800.0;
  p = p * r2 - 1.0 / 362880.0;
  p = p * r2 + 1.0 / 5040.0;
  p = p * r2 - 1.0 / 120.0;
  p = p * r2 + 1.0 / 6.0;
  return r - r * r2 * p;
}

template <class D>
inline D cosKernel(D r) KESTRUNE_AUDIO_THREAD {
  const D r2 = r * r;
  D p = r2 * (1.0 / 20922789888000.0) - 1.0 / 87178291200.0;  // from 1/16!
  p = p * r2 + 1.0 / 479001600.0;
  p = p * r2 - 1.0 / 3628800.0;
  p = p * r2 + 1.0 / 40320.0;
  p = p * r2 - 1.0 / 720.0;
  p = p * r2 + 1.0 / 24.0;
  p = p * r2 - 0.5;
  return 1.0 + r2 * p;
}

// v rounded to the nearest whole number (ties to even) for |v| below 2^51: adding and taking
// away 1.5 * 2^52 leaves no fraction bits, without a call to the library.
template <class D>
inline D nearestWhole(D v) KESTRUNE_AUDIO_THREAD {
  constexpr double kShift = 6755399441055744.0;
  return (v + kShift) - kShift;
}

}  // namespace
}  // namespace portable_detail

namespace {

// portableCos of each lane of a vector of doubles, each in [0, 2 pi], bit for bit.
template <class D>
inline D portableCosLanes(D x) KESTRUNE_AUDIO_THREAD {
  using namespace portable_detail;
  constexpr int kLanes = int(sizeof(D) / sizeof(double));
  const D k = nearestWhole(x * kTwoOverPi);  // 0 to 4 quarter turns
  const D r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
  // Neighbouring arguments of a slow sweep share their quarter turn nearly always: one
  // polynomial then serves every lane.
  bool together = true;
  for (int lane = 1; lane < kLanes; ++lane)
    together = together && k[lane] == k[0];
  if (together) {
    const double quarter = k[0];
    const D v = quarter == 1.0 || quarter == 3.0 ? sinKernel(r) : cosKernel(r);
    return quarter == 1.0 || quarter == 2.0 ? -v : v;
  }
  const D c = cosKernel(r), s = sinKernel(r);
  const D v = ((k == 1.0) | (k == 3.0)) ? s : c;
  return ((k == 1.0) | (k == 2.0)) ? -v : v;
}

// values[j] = portableCos(values[j]) for count phases in [0, 2 pi], as many at a time as D holds.
template <class D>
inline void portableCosines(float* values, int count) KESTRUNE_AUDIO_THREAD {
  constexpr int kLanes = int(sizeof(D) / sizeof(double));
  typedef float Floats __attribute__((vector_size(kLanes * sizeof(float))));
  int j = 0;
  for (; j + kLanes <= count; j += kLanes) {
    Floats f;
    __builtin_memcpy(&f, values + j, sizeof f);
    f = __builtin_convertvector(portableCosLanes(__builtin_convertvector(f, D)), Floats);
    __builtin_memcpy(values + j, &f, sizeof f);
  }
  if (j == count) return;
  D x = {};
  for (int lane = 0; j + lane < count; ++lane)
    x[lane] = double(values[j + lane]);
  const D c = portableCosLanes(x);
  for (int lane = 0; j + lane < count; ++lane)
    values[j + lane] = float(c[lane]);
}

}  // namespace
