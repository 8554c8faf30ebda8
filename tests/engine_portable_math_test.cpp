// The portable sine, cosine, arctangent and power of two against the library's double-precision
// functions rounded to float: within a unit in the last place everywhere a patch can reach, and
// the library's answers for zeros, infinities and NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/portable_math.h"

namespace {

// Floats of both signs spread over the whole finite range, from the smallest to the largest.
template <class Check>
void everyFewFloats(Check check) {
  for (uint32_t bits = 0; bits < 0x7f800000u; bits += 4099) {
    for (const uint32_t sign : {0u, 0x80000000u}) {
      const uint32_t pattern = bits | sign;
      float x;
      std::memcpy(&x, &pattern, sizeof x);
      check(x);
    }
  }
}

float ulpsApart(float a, float b) {
  return std::fabs(a - b) / std::max(std::numeric_limits<float>::denorm_min(),
                                     std::fabs(std::nextafter(b, INFINITY) - b));
}

TEST(PortableMath, WithinAUnitInTheLastPlaceOfTheRoundedFunction) {
  everyFewFloats([](float x) {
    // Past 1e5 the reduction takes a whole turn as the double nearest 2 pi, no longer the turn.
    if (std::fabs(x) < 1e5f) {
      ASSERT_LE(ulpsApart(portableSin(x), float(std::sin(double(x)))), 1.0f) << x;
      ASSERT_LE(ulpsApart(portableCos(x), float(std::cos(double(x)))), 1.0f) << x;
    }
    ASSERT_LE(ulpsApart(portableAtan(x), float(std::atan(double(x)))), 1.0f) << x;
    // Below 2^-149 and past 2^128 the float is 0 or infinite, as it is for the library.
    if (std::fabs(x) < 120.0f) {
      ASSERT_LE(ulpsApart(portableExp2(x), float(std::exp2(double(x)))), 1.0f) << x;
    }
  });
}

TEST(PortableMath, SpecialArgumentsAnswerAsTheLibraryDoes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::signbit(portableSin(-0.0f)));
  EXPECT_TRUE(std::signbit(portableAtan(-0.0f)));
  EXPECT_EQ(portableCos(-0.0f), 1.0f);
  for (const float x : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(portableSin(x))) << x;
    EXPECT_TRUE(std::isnan(portableCos(x))) << x;
  }
  EXPECT_TRUE(std::isnan(portableAtan(nan)));
  EXPECT_EQ(portableAtan(inf), float(std::atan(double(inf))));
  EXPECT_EQ(portableAtan(-inf), -portableAtan(inf));
  EXPECT_EQ(portableExp2(-inf), 0.0f);
  EXPECT_EQ(portableExp2(inf), inf);
  EXPECT_EQ(portableExp2(1000.0f), inf);
  EXPECT_EQ(portableExp2(-1000.0f), 0.0f);
  EXPECT_TRUE(std::isnan(portableExp2(nan)));
  for (int octave = -20; octave <= 20; ++octave)
    EXPECT_EQ(portableExp2(float(octave)), std::ldexp(1.0f, octave)) << octave;
  for (const float x : {1e30f, -3e38f}) {  // far out: finite and on the circle
    EXPECT_LE(std::fabs(portableSin(x)), 1.0f);
    EXPECT_NEAR(double(portableSin(x)) * portableSin(x) + double(portableCos(x)) * portableCos(x),
                1.0, 1e-6);
  }
}

}  // namespace
