// The high-pass and low-pass filters: cutoff limits, the cookbook response, decay to exact
// silence and recovery from values that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "engine/biquad.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kPi = 3.141592653589793;

Biquad makeFilter(FilterType type, float cutoff, float rate = 44100.0f, float q = 0.9f) {
  Biquad filter{};
  filter.filterType = type;
  filter.q = q;
  filter.cutoff = cutoff;
  biquadSetup(filter, rate);
  return filter;
}

// |H| at a normalised angular frequency, from the stored coefficients.
double magnitude(const Biquad& f, double omega) {
  const std::complex<double> z1 = std::polar(1.0, -omega);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((double(f.b0) + double(f.b1) * z1 + double(f.b2) * z2) /
                  (1.0 + double(f.a1) * z1 + double(f.a2) * z2));
}

struct CutoffCase {
  FilterType type;
  float rate;
  float cutoff;
  float expected;
};

const CutoffCase kCutoffs[] = {
    {FilterLowPass, 44100.0f, 10000.0f, 10000.0f},  {FilterLowPass, 16000.0f, 10000.0f, 7840.0f},
    {FilterLowPass, 44100.0f, 100000.0f, 21609.0f}, {FilterLowPass, 44100.0f, 50.0f, 100.0f},
    {FilterLowPass, 44100.0f, 0.2f, 100.0f},        {FilterLowPass, 44100.0f, kNaN, 100.0f},
    {FilterLowPass, 44100.0f, kInf, 100.0f},        {FilterHighPass, 44100.0f, 5.0f, 10.0f},
    {FilterHighPass, 44100.0f, 219.0f, 219.0f},     {FilterHighPass, 44100.0f, -kInf, 10.0f},
    {FilterHighPass, 44100.0f, kNaN, 10.0f},        {FilterHighPass, 44100.0f, kInf, 10.0f},
    {FilterHighPass, 44100.0f, 40000.0f, 21609.0f},  // above Nyquist: limited like the low-pass
};

TEST(BiquadSetup, LimitsTheCutoffAndStoresIt) {
  for (const CutoffCase& c : kCutoffs) {
    const Biquad filter = makeFilter(c.type, c.cutoff, c.rate);
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " cutoff " << c.cutoff);
    EXPECT_EQ(filter.cutoff, c.expected);
    for (float v : {filter.b0, filter.b1, filter.b2, filter.a1, filter.a2}) {
      EXPECT_TRUE(std::isfinite(v));
    }
  }
}

TEST(BiquadSetup, QOfZeroBecomesTheDefault) {
  EXPECT_EQ(makeFilter(FilterLowPass, 1000.0f, 44100.0f, 0.0f).q, 0.707f);
  EXPECT_EQ(makeFilter(FilterHighPass, 1000.0f, 44100.0f, 0.0f).q, 0.707f);
  EXPECT_EQ(makeFilter(FilterHighPass, 1000.0f, 44100.0f, 0.9f).q, 0.9f);
}

TEST(BiquadSetup, RateZeroLeavesEverythingAsItWas) {
  Biquad filter = makeFilter(FilterLowPass, 2000.0f);
  const Biquad before = filter;
  filter.cutoff = 50.0f;
  biquadSetup(filter, 0.0f);
  EXPECT_EQ(filter.cutoff, 50.0f);
  EXPECT_EQ(filter.b0, before.b0);
  EXPECT_EQ(filter.b1, before.b1);
  EXPECT_EQ(filter.b2, before.b2);
  EXPECT_EQ(filter.a1, before.a1);
  EXPECT_EQ(filter.a2, before.a2);
}

// The cookbook filters pass their band at unit gain, block the other end and have a gain of q
// at the cutoff.
TEST(BiquadSetup, ResponseIsTheCookbookShape) {
  const double rate = 44100.0;
  for (float cutoff : {100.0f, 1000.0f, 5000.0f, 10000.0f}) {
    SCOPED_TRACE(cutoff);
    const double w = 2.0 * kPi * cutoff / rate;
    const Biquad low = makeFilter(FilterLowPass, cutoff);
    EXPECT_NEAR(magnitude(low, 0.0), 1.0, 1e-4);
    EXPECT_NEAR(magnitude(low, kPi), 0.0, 1e-4);
    EXPECT_NEAR(magnitude(low, w), 0.9, 2e-3);
    const Biquad high = makeFilter(FilterHighPass, cutoff);
    EXPECT_NEAR(magnitude(high, 0.0), 0.0, 1e-4);
    EXPECT_NEAR(magnitude(high, kPi), 1.0, 1e-4);
    EXPECT_NEAR(magnitude(high, w), 0.9, 2e-3);
  }
}

// Impulse response far out: a filter limited below Nyquist rings down, whatever was asked.
TEST(BiquadSetup, CutoffsAboveNyquistStayStable) {
  for (FilterType type : {FilterHighPass, FilterLowPass}) {
    Biquad filter = makeFilter(type, 1e9f);
    std::vector<float> signal(20000, 0.0f);
    signal[0] = 1.0f;
    biquadProcess(filter, signal.data(), int(signal.size()));
    for (size_t i = 10000; i < signal.size(); ++i)
      ASSERT_LT(std::fabs(signal[i]), 1e-6f) << i;
  }
}

class BiquadProcessTest : public testing::TestWithParam<FilterType> {
 protected:
  Biquad filter = makeFilter(GetParam(), GetParam() == FilterHighPass ? 200.0f : 3000.0f);
};

// No output is larger than the largest input times the ceiling, over every cutoff the setup
// allows at the rates it holds for: the sum of the impulse response's magnitudes, as the filter
// computes it.
TEST(BiquadSetup, NoFilterGainsMoreThanItsCeiling) {
  struct Ceiling {
    FilterType type;
    float lowest;
    float ceiling;
  };
  const Ceiling kCeilings[] = {{FilterHighPass, 10.0f, kHighPassGainCeiling},
                               {FilterLowPass, 100.0f, kLowPassGainCeiling}};
  constexpr int kSteps = 40;
  for (const Ceiling& c : kCeilings) {
    for (float rate : {8000.0f, 44100.0f, 96000.0f, kGainCeilingRate}) {
      for (int step = 0; step <= kSteps; ++step) {
        const float cutoff = c.lowest * std::pow(0.49f * rate / c.lowest, float(step) / kSteps);
        Biquad f = makeFilter(c.type, cutoff, rate);
        BiquadRun run(f);
        double sum = 0.0;
        for (int n = 0; n < (1 << 22); ++n) {
          const float y = run.step(n == 0 ? 1.0f : 0.0f);
          sum += std::fabs(y);
          if (n > 4 && y == 0.0f && sum > 0.0) break;  // flushed to exact silence
        }
        EXPECT_LE(sum, c.ceiling) << "cutoff " << cutoff << " at " << rate;
      }
    }
  }
}

TEST_P(BiquadProcessTest, SilenceDecaysToExactZeroWithoutDenormals) {
  std::vector<float> signal(100000, 0.0f);
  for (int i = 0; i < 500; ++i)
    signal[i] = std::sin(float(i) * 0.05f);
  biquadProcess(filter, signal.data(), int(signal.size()));
  size_t lastNonZero = 0;
  for (size_t i = 0; i < signal.size(); ++i) {
    ASSERT_NE(std::fpclassify(signal[i]), FP_SUBNORMAL) << i;
    if (signal[i] != 0.0f) lastNonZero = i;
  }
  EXPECT_LT(lastNonZero, signal.size() - 1000);
  EXPECT_EQ(filter.x1, 0.0f);
  EXPECT_EQ(filter.x2, 0.0f);
  EXPECT_EQ(filter.y1, 0.0f);
  EXPECT_EQ(filter.y2, 0.0f);
}

TEST_P(BiquadProcessTest, InputsBelowTheFlushLevelAreSilence) {
  std::vector<float> signal(64, 1e-30f);
  biquadProcess(filter, signal.data(), int(signal.size()));
  for (float v : signal)
    EXPECT_EQ(v, 0.0f);
}

TEST_P(BiquadProcessTest, HistoryCarriesAcrossCalls) {
  std::vector<float> whole(1000);
  for (size_t i = 0; i < whole.size(); ++i)
    whole[i] = std::sin(float(i) * 0.3f);
  std::vector<float> pieces = whole;
  Biquad other = filter;
  biquadProcess(filter, whole.data(), int(whole.size()));
  for (size_t at = 0; at < pieces.size(); at += 7) {
    biquadProcess(other, pieces.data() + at, int(std::min<size_t>(7, pieces.size() - at)));
  }
  EXPECT_EQ(whole, pieces);
}

// After a sample that is not finite the filter carries on exactly like a fresh one.
TEST_P(BiquadProcessTest, NonFiniteInputRestartsFromSilence) {
  for (float bad : {kNaN, kInf, -kInf}) {
    Biquad used = filter;
    Biquad fresh = filter;
    std::vector<float> signal(300);
    for (size_t i = 0; i < signal.size(); ++i)
      signal[i] = std::sin(float(i) * 0.2f);
    std::vector<float> tail(signal.begin() + 101, signal.end());
    signal[100] = bad;
    biquadProcess(used, signal.data(), int(signal.size()));
    biquadProcess(fresh, tail.data(), int(tail.size()));
    EXPECT_EQ(signal[100], 0.0f);
    EXPECT_EQ(std::vector<float>(signal.begin() + 101, signal.end()), tail);
  }
}

INSTANTIATE_TEST_SUITE_P(BothTypes, BiquadProcessTest,
                         testing::Values(FilterHighPass, FilterLowPass));

// A recursion that blows up (here forced with poles outside the unit circle) never hands on an
// infinity or a NaN: each overflow starts the filter again.
TEST(BiquadProcess, RunawayRecursionNeverOutputsNonFinite) {
  Biquad filter{};
  filter.b0 = 1.0f;
  filter.a1 = -2.5f;
  filter.a2 = 1.6f;
  std::vector<float> signal(20000, 0.0f);
  for (size_t i = 0; i < signal.size(); i += 1000)
    signal[i] = 1.0f;
  biquadProcess(filter, signal.data(), int(signal.size()));
  for (float v : signal)
    ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
