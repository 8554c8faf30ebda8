// The portable sine, cosine, arctangent and power of two: an argument reduced by an exactly split
// pi / 2 (or, far out, by the exact remainder of a whole turn) and Taylor polynomials on the small
// interval that is left, where their error stays below a unit in the last place of a double.
#include "engine/portable_math.h"

#include <cmath>
#include <cstdint>

#include "engine/numeric.h"

namespace {

using portable_detail::cosKernel;
using portable_detail::kHalfPi1;
using portable_detail::kHalfPi2;
using portable_detail::kHalfPi3;
using portable_detail::kTwoOverPi;
using portable_detail::sinKernel;
constexpr double kReducibleBelow = 1e5;  // within 2^20 quarter turns

using portable_detail::nearestWhole;

// x as r + quadrant * pi/2 with r in [-pi/4, pi/4] (a little more far out); quadrant modulo 4.
double reduce(double x, int& quadrant) KESTRUNE_AUDIO_THREAD {
  if (!(std::fabs(x) < kReducibleBelow)) x = std::remainder(x, kTwoPi);  // exact
  const double k = nearestWhole(x * kTwoOverPi);
  quadrant = int(int64_t(k) & 3);
  return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}

}  // namespace

double portableSin(double x) {
  if (!std::isfinite(x)) return x - x;  // NaN, as the library gives
  if (x == 0.0) return x;               // keeps the sign of a zero
  int quadrant = 0;
  const double r = reduce(x, quadrant);
  switch (quadrant) {
    case 0:
      return sinKernel(r);
    case 1:
      return cosKernel(r);
    case 2:
      return -sinKernel(r);
    default:
      return -cosKernel(r);
  }
}

double portableCos(double x) {
  if (!std::isfinite(x)) return x - x;
  int quadrant = 0;
  const double r = reduce(x, quadrant);
  switch (quadrant) {
    case 0:
      return cosKernel(r);
    case 1:
      return -sinKernel(r);
    case 2:
      return -cosKernel(r);
    default:
      return sinKernel(r);
  }
}

double portableAtan(double x) {
  if (std::isnan(x)) return x;
  if (x == 0.0) return x;
  constexpr double kHalfPi = 1.57079632679489661923;
  constexpr double kSixthPi = 0.52359877559829887308;
  constexpr double kInverseRootThree = 0.57735026918962576451;
  constexpr double kTanTwelfthPi = 0.26794919243112270647;
  const bool negative = x < 0.0;
  double t = std::fabs(x);
  const bool inverted = t > 1.0;
  if (inverted) t = 1.0 / t;  // atan(t) = pi/2 - atan(1/t); an infinity gives 0
  // atan(t) = pi/6 + atan((t - 1/sqrt 3) / (1 + t/sqrt 3)) brings t within tan(pi/12).
  const bool shifted = t > kTanTwelfthPi;
  if (shifted) t = (t - kInverseRootThree) / (1.0 + t * kInverseRootThree);
  // The sum of (-1)^k t^(2k-2) / (2k + 1), k = 1 .. 14, highest term first.
  constexpr double kTerms[] = {1.0 / 29,  -1.0 / 27, 1.0 / 25,  -1.0 / 23, 1.0 / 21,
                               -1.0 / 19, 1.0 / 17,  -1.0 / 15, 1.0 / 13,  -1.0 / 11,
                               1.0 / 9,   -1.0 / 7,  1.0 / 5,   -1.0 / 3};
  const double t2 = t * t;
  double p = 0.0;
  for (const double term : kTerms)
    p = term + p * t2;
  double a = t + t * t2 * p;
  if (shifted) a += kSixthPi;
  if (inverted) a = kHalfPi - a;
  return negative ? -a : a;
}

double portableExp2(double x) {
  if (std::isnan(x)) return x;
  constexpr double kLn2 = 0.69314718055994530942;
  constexpr double kFarthest = 2000.0;  // past every double's exponent either way
  x = x < -kFarthest ? -kFarthest : (x > kFarthest ? kFarthest : x);
  // 2^x = 2^k * e^(f ln 2) with k the nearest whole number and f within half of it.
  const double k = nearestWhole(x);
  const double y = (x - k) * kLn2;  // within 0.35
  // e^y = 1 + y (1 + y/2 (1 + y/3 (...))), to the y^15 term.
  double p = 1.0;
  for (int n = 15; n >= 2; --n)
    p = 1.0 + p * y / double(n);
  return std::ldexp(1.0 + y * p, int(k));
}
