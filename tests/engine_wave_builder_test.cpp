// The wavetable builder: the five wave types, the division into cycles, the edge fade and the
// normalisation, including recipes no parameter range would produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "engine/portable_math.h"
#include "engine/wave_builder.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

WaveRecipe recipe(int type, std::initializer_list<float> params, int cycles = 1, float mix = 1.0f) {
  WaveRecipe r{};
  r.type = int8_t(type);
  r.cycles = int8_t(cycles);
  r.mix = mix;
  int k = 0;
  for (float p : params)
    r.param[k++] = p;
  return r;
}

// Adds one recipe into a table of n entries that starts out as `start`.
std::vector<float> build(const WaveRecipe& r, int n, float start = 0.0f) {
  std::vector<float> table(size_t(n), start);
  std::vector<float> scratch(size_t(n + kMaxWaveCycles));
  generateWave(r, n, table.data(), scratch.data(), int(scratch.size()));
  return table;
}

// One unmodulated sine period of length samples, as the builder computes it.
std::vector<float> plainPeriod(int length, float cyclesPerCycle = 1.0f) {
  std::vector<float> y(static_cast<size_t>(length));
  const float step = float(double(cyclesPerCycle) * (kTwoPi / length));
  for (int i = 0; i < length; ++i)
    y[size_t(i)] = portableSin(float(i) * step);
  return y;
}

bool allFinite(const std::vector<float>& v) {
  for (float x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

TEST(WaveBuilder, ClearTableZeroesExactlyItsLength) {
  std::vector<float> table(8, 1.0f);
  clearTable(6, table.data());
  EXPECT_EQ(table, (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1}));
  clearTable(-3, table.data());
  clearTable(0, nullptr);
}

TEST(WaveBuilder, SinWithoutModulationIsAPlainNormalisedPeriod) {
  std::vector<float> table = build(recipe(WaveSin, {3.0f, 0.0f}), 441);
  EXPECT_EQ(table, plainPeriod(441));
  applyEdgeWindow(441, table.data(), 0);
  normalizeTable(441, table.data());
  float hi = -1.0f, lo = 1.0f;
  for (int i = 0; i < 441; ++i) {
    hi = std::max(hi, table[size_t(i)]);
    lo = std::min(lo, table[size_t(i)]);
    EXPECT_NEAR(table[size_t(i)], 0.95 * std::sin(kTwoPi * i / 441), 1e-5) << i;
  }
  EXPECT_NEAR(hi, 0.95f, 1e-6);
  EXPECT_NEAR(lo, -0.95f, 1e-6);
}

// P1 is the modulator's frequency in cycles per cycle, P2 the index in turns.
TEST(WaveBuilder, SinIsPhaseModulated) {
  for (auto [p1, p2] : {std::pair{2.0f, 0.5f}, {0.5f, 0.1f}, {7.0f, 3.0f}}) {
    const std::vector<float> table = build(recipe(WaveSin, {p1, p2}), 441);
    for (int i = 0; i < 441; ++i) {
      const double phase = kTwoPi * i / 441;
      const double expected = std::sin(phase + std::sin(p1 * phase) * p2 * kTwoPi);
      ASSERT_NEAR(table[size_t(i)], expected, 2e-4) << p1 << " " << p2 << " " << i;
    }
  }
}

struct CycleCase {
  int length;
  int cycles;
  std::vector<int> segments;
};

TEST(WaveBuilder, CyclesDivideTheTableAndTheLastTakesTheRest) {
  std::vector<int> thirty(29, 14);
  thirty.push_back(441 - 29 * 14);
  const CycleCase cases[] = {
      {441, 3, {147, 147, 147}},
      {440, 3, {146, 146, 148}},
      {441, -3, {147, 147, 147}},
      {100, 0, {100}},
      {441, 127, thirty},
      {441, -128, thirty},
      {10, 30, {10}},  // fewer samples than cycles: only the last segment has any
  };
  for (const CycleCase& c : cases) {
    std::vector<float> expected;
    for (int length : c.segments) {
      const std::vector<float> period = plainPeriod(length);
      expected.insert(expected.end(), period.begin(), period.end());
    }
    EXPECT_EQ(build(recipe(WaveSin, {0.0f, 0.0f}, c.cycles), c.length), expected)
        << c.length << " samples, cycles " << c.cycles;
  }
}

TEST(WaveBuilder, RectThirdsNormaliseToThreeLevels) {
  std::vector<float> table = build(recipe(WaveRect, {0, 1, 0, 1, 0, 1, 0}), 441);
  normalizeTable(441, table.data());
  for (int i = 0; i < 441; ++i) {
    const float expected = i < 147 ? 0.95f : (i < 294 ? 0.0f : -0.95f);
    ASSERT_EQ(table[size_t(i)], expected) << i;
  }
}

// Seven equal shares of 440 samples: six parts of 62, and the seventh takes the 68 left over.
TEST(WaveBuilder, RectPartsAndRemainder) {
  const std::vector<float> rect = build(recipe(WaveRect, {1, 1, 1, 1, 1, 1, 1}), 440);
  EXPECT_EQ(rect[0], 0.0f);
  EXPECT_FLOAT_EQ(rect[31], 0.5f);
  for (int i = 62; i <= 124; ++i)
    EXPECT_EQ(rect[size_t(i)], 1.0f) << i;
  EXPECT_FLOAT_EQ(rect[155], 0.5f);
  for (int i = 186; i <= 248; ++i)
    EXPECT_EQ(rect[size_t(i)], 0.0f) << i;
  EXPECT_FLOAT_EQ(rect[279], -0.5f);
  for (int i = 310; i <= 372; ++i)
    EXPECT_EQ(rect[size_t(i)], -1.0f) << i;
  EXPECT_FLOAT_EQ(rect[406], -0.5f);
  EXPECT_FLOAT_EQ(rect[439], 67.0f / 68.0f - 1.0f);

  const std::vector<float> rect2 = build(recipe(WaveRect2, {1, 1, 1, 1, 1, 1, 1}), 440);
  EXPECT_EQ(rect2[0], 0.0f);
  EXPECT_NEAR(rect2[21], (1.0 - std::cos(21 * kPi / 62)) * 0.5, 1e-6);
  EXPECT_NEAR(rect2[31], 0.5f, 1e-6);
  EXPECT_EQ(rect2[62], 1.0f);
  EXPECT_NEAR(rect2[155], 0.5f, 1e-6);
  EXPECT_NEAR(rect2[279], -0.5f, 1e-6);
  EXPECT_EQ(rect2[310], -1.0f);
  EXPECT_NEAR(rect2[406], -0.5f, 1e-6);
  EXPECT_NEAR(rect2[439], (-1.0 - std::cos(67 * kPi / 68)) * 0.5, 1e-6);
}

TEST(WaveBuilder, RectWithoutAUsableSumIsSilent) {
  for (const WaveRecipe& r :
       {recipe(WaveRect, {0, 0, 0, 0, 0, 0, 0}), recipe(WaveRect2, {1, -1, 0, 0, 0, 0, 0}),
        recipe(WaveRect, {kInf, 1, 1, 1, 1, 1, 1}), recipe(WaveRect2, {kNaN, 1, 1, 1, 1, 1, 1}),
        recipe(WaveRect, {3e38f, 3e38f, 1, 1, 1, 1, 1})}) {
    EXPECT_EQ(build(r, 441), std::vector<float>(441, 0.0f));
  }
}

// Negative and huge shares: a negative part is skipped, one longer than the cycle fills it.
TEST(WaveBuilder, RectPartLengthsOutOfRangeStayInsideTheCycle) {
  EXPECT_EQ(build(recipe(WaveRect, {-5, 10, 0, 0, 0, 0, 0}), 441), std::vector<float>(441, 1.0f));
  // The first share is 1e10 times the sum: its length saturates and the rise fills the cycle.
  const std::vector<float> ramp = build(recipe(WaveRect, {1e10f, -1e10f, 1, 0, 0, 0, 0}), 441);
  for (int i = 0; i < 441; ++i)
    ASSERT_EQ(ramp[size_t(i)], std::ldexp(float(i), -31)) << i;
  for (const WaveRecipe& r : {recipe(WaveRect2, {1e38f, 1e38f, -1, 1, 1, 1, 1}),
                              recipe(WaveRect, {-1e30f, -1, -1, -1, -1, -1, 2e30f})}) {
    EXPECT_TRUE(allFinite(build(r, 441)));
  }
}

TEST(WaveBuilder, SinNSumsEqualPartials) {
  // No count: one sine at P1 with amplitude 1, the same as an unmodulated "Sin".
  EXPECT_EQ(build(recipe(WaveSinN, {1.0f, 5.0f, 0.0f}), 441), plainPeriod(441));
  // 2.5: two partials, at P1 and P1 + P2, of 0.4 each.
  const std::vector<float> two = build(recipe(WaveSinN, {1.0f, 2.0f, 2.5f}), 441);
  for (int i = 0; i < 441; ++i) {
    const double phase = kTwoPi * i / 441;
    ASSERT_NEAR(two[size_t(i)], 0.4 * (std::sin(phase) + std::sin(3 * phase)), 1e-5) << i;
  }
  EXPECT_EQ(build(recipe(WaveSinN, {1.0f, 1.0f, -1.0f}), 441), std::vector<float>(441, 0.0f));
}

// A count far beyond any sensible recipe is held at 256 partials.
TEST(WaveBuilder, SinNPartialCountIsCapped) {
  for (float count : {1e9f, kInf}) {
    const std::vector<float> table = build(recipe(WaveSinN, {1.0f, 0.0f, count}), 441);
    const double amplitude = 256.0 / double(count);
    for (int i = 0; i < 441; ++i) {
      ASSERT_NEAR(table[size_t(i)], amplitude * std::sin(kTwoPi * i / 441), 1e-4 * amplitude)
          << count << " " << i;
    }
  }
}

TEST(WaveBuilder, SinXHoldsEachValueForAShareOfTheWholeTable) {
  EXPECT_EQ(build(recipe(WaveSinX, {2.0f, 0.0f}), 441), plainPeriod(441, 2.0f));
  for (float hold : {-5.0f, kNaN}) {
    EXPECT_EQ(build(recipe(WaveSinX, {2.0f, hold}), 441), plainPeriod(441, 2.0f)) << hold;
  }

  // 10 percent of 441: each value lasts 45 samples, also within a cycle of only 147.
  for (int cycles : {1, 3}) {
    const std::vector<float> table = build(recipe(WaveSinX, {1.0f, 10.0f}, cycles), 441);
    const int length = 441 / cycles;
    const std::vector<float> period = plainPeriod(length);
    for (int i = 0; i < 441; ++i) {
      const int within = i % length;
      ASSERT_EQ(table[size_t(i)], period[size_t(within - within % 45)]) << cycles << " " << i;
    }
  }
  EXPECT_EQ(build(recipe(WaveSinX, {1.0f, 1e9f}), 441), std::vector<float>(441, 0.0f));
}

TEST(WaveBuilder, OtherTypesAddNothing) {
  for (int type : {0, 6, 10, -1, 127}) {
    EXPECT_EQ(build(recipe(type, {1, 1, 1, 1, 1, 1, 1}), 64, 0.5f), std::vector<float>(64, 0.5f))
        << type;
  }
}

TEST(WaveBuilder, AddsIntoTheTableWithTheMix) {
  const std::vector<float> table = build(recipe(WaveSin, {0.0f, 0.0f}, 1, 2.0f), 441, 0.5f);
  const std::vector<float> period = plainPeriod(441);
  for (int i = 0; i < 441; ++i)
    ASSERT_EQ(table[size_t(i)], 0.5f + period[size_t(i)] * 2.0f);
}

TEST(WaveBuilder, NeedsScratchForOneCycleAndTheCycleCount) {
  const WaveRecipe sine = recipe(WaveSin, {0.0f, 0.0f});
  std::vector<float> table(441, 0.0f);
  std::vector<float> scratch(441 + kMaxWaveCycles);
  generateWave(sine, 441, table.data(), nullptr, int(scratch.size()));
  generateWave(sine, 441, table.data(), scratch.data(), int(scratch.size()) - 1);
  generateWave(sine, 0, table.data(), scratch.data(), int(scratch.size()));
  EXPECT_EQ(table, std::vector<float>(441, 0.0f));
  generateWave(sine, 441, table.data(), scratch.data(), int(scratch.size()));
  EXPECT_EQ(table, plainPeriod(441));
}

float fadeGain(int i, int fade) {
  return (1.0f - portableCos(float(i) * float(kPi / fade))) * 0.5f;
}

TEST(EdgeWindow, FadesBothEnds) {
  struct WindowCase {
    int percent;
    int fade;  // samples at each end
  };
  for (const WindowCase c : {WindowCase{0, 0}, {-50, 0}, {35, 77}, {100, 220}}) {
    std::vector<float> table(441, 1.0f);
    applyEdgeWindow(441, table.data(), c.percent);
    for (int i = 0; i < 441; ++i) {
      const int fromEnd = std::min(i, 440 - i);
      const float expected = fromEnd < c.fade ? fadeGain(fromEnd, c.fade) : 1.0f;
      ASSERT_EQ(table[size_t(i)], expected) << c.percent << "% at " << i;
    }
  }
}

// Above 100 percent the fades overlap and the middle is faded twice; however large the
// percentage, the fades never reach past the table.
TEST(EdgeWindow, OverlappingFades) {
  for (auto [percent, fade] : {std::pair{127, 280}, {250, 441}, {100000, 441}}) {
    std::vector<float> table(441, 1.0f);
    applyEdgeWindow(441, table.data(), percent);
    for (int i = 0; i < 441; ++i) {
      float expected = 1.0f;
      if (i < fade) expected *= fadeGain(i, fade);
      if (440 - i < fade) expected *= fadeGain(440 - i, fade);
      ASSERT_FLOAT_EQ(table[size_t(i)], expected) << percent << "% at " << i;
    }
  }
}

struct NormalizeCase {
  std::vector<float> in;
  std::vector<float> out;
};

TEST(Normalize, CentresBetweenTheExtremesAndScalesToPeak) {
  const NormalizeCase cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{3, -1, 1}, {0.95f, -0.95f, 0}},
      {{2, 2, 2}, {0.95f, 0.95f, 0.95f}},  // the low extreme starts at 0
      {{-2, -4}, {0, -0.95f}},             // and so does the high one
      {{3e38f, -3e38f, 0}, {0.95f, -0.95f, 0}},
      {{kNaN, 1, -1}, {0, 0.95f, -0.95f}},
      {{kInf, 1}, {0, 0}},
      {{kNaN, kNaN}, {0, 0}},
  };
  for (const NormalizeCase& c : cases) {
    std::vector<float> table = c.in;
    normalizeTable(int(table.size()), table.data());
    ASSERT_EQ(table.size(), c.out.size());
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_FLOAT_EQ(table[i], c.out[i]) << "case starting " << c.in[0] << ", entry " << i;
    }
  }
}

// A recipe whose numbers break the arithmetic gives a silent table, never a non-finite one.
TEST(Normalize, BrokenRecipesEndSilent) {
  for (const WaveRecipe& r : {recipe(WaveSin, {kNaN, 1.0f}), recipe(WaveSinN, {1.0f, 1.0f, kNaN}),
                              recipe(WaveSin, {1.0f, 0.0f}, 1, kInf)}) {
    std::vector<float> table = build(r, 441);
    normalizeTable(441, table.data());
    EXPECT_EQ(table, std::vector<float>(441, 0.0f));
  }
}

}  // namespace
