// The envelope generator on a voice built by hand: the segment curve, the state made at
// note-on, the held shape, the release, key follow, and times far outside any sane patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/envelope.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();

// A patch level as the envelope holds it: percent times the single-precision 0.01.
float level(int percent) {
  return float(percent) * 0.01f;
}

EnvelopeSpec makeSpec(int keyCenter, int keyFollow, std::array<int, 5> levels,
                      std::array<int32_t, 5> times) {
  EnvelopeSpec spec{};
  spec.keyCenter = int8_t(keyCenter);
  spec.keyFollow = int8_t(keyFollow);
  for (int i = 0; i < 5; ++i) {
    spec.level[i] = int8_t(levels[size_t(i)]);
    spec.time[i] = times[size_t(i)];
  }
  return spec;
}

TEST(CurveTable, RisesFromZeroAlongTheRaisedCosine) {
  std::vector<float> curve(2205);  // 50 ms at 44100 Hz
  buildCurveTable(curve.data(), int(curve.size()));
  EXPECT_EQ(curve[0], 0.0f);
  EXPECT_LT(curve.back(), 1.0f);
  for (size_t j = 0; j < curve.size(); ++j) {
    if (j > 0) {
      ASSERT_GT(curve[j], curve[j - 1]) << j;
    }
    ASSERT_NEAR(curve[j], (1.0 - std::cos(kPi * double(j) / 2205.0)) * 0.5, 1e-6) << j;
  }
}

// A voice at 10 kHz (100 microseconds per sample) with a 500-entry curve, note 64.
class EnvelopeTest : public testing::Test {
 protected:
  static constexpr int kBlock = 4096;
  static constexpr int kCurveLength = 500;

  EnvelopeTest() : curve(kCurveLength) {
    buildCurveTable(curve.data(), kCurveLength);
    for (int e = 0; e < kEnvelopeCount; ++e) {
      out[e].assign(kBlock, 0.0f);
      outputs[e] = out[e].data();
    }
    voice.envStates = states;
    voice.envCount = kEnvelopeCount;
    voice.envLast = last;
    voice.envOut = outputs;
    voice.usPerSample = 100.0f;
    voice.state = VoiceHeld;
    voice.note = 64;
  }

  void start(const EnvelopeSpec& spec, int index = 0) {
    ASSERT_EQ(startEnvelope(voice, spec, index, curve.data(), kCurveLength), 0);
  }

  // count samples of envelope e from the voice's clock, advancing it like the renderer.
  std::vector<float> run(int count, int e = 0) {
    runEnvelopes(voice, count);
    voice.sampleCount += uint32_t(count);
    return std::vector<float>(out[e].begin(), out[e].begin() + count);
  }

  void release() {
    voice.state = VoiceReleased;
    voice.sampleCount = 0;
  }

  std::vector<float> curve;
  Voice voice{};
  EnvelopeState states[kEnvelopeCount]{};
  float last[kEnvelopeCount]{};
  std::vector<float> out[kEnvelopeCount];
  float* outputs[kEnvelopeCount]{};
};

TEST_F(EnvelopeTest, StartMakesCumulativeEndsAndRates) {
  last[1] = 7.0f;
  start(makeSpec(64, 5, {0, 100, 50, -25, 10}, {10, 20, 30, 40, 50}), 1);
  const EnvelopeState& env = states[1];
  EXPECT_EQ(last[1], 0.0f);
  EXPECT_EQ(env.keyCenter, 64);
  EXPECT_FLOAT_EQ(env.keyScaleUp, 0.5f / 63.0f);
  EXPECT_FLOAT_EQ(env.keyScaleDown, 0.5f / 64.0f);
  const float levels[] = {0.0f, 1.0f, 0.5f, -0.25f, 0.1f};
  const int32_t ends[] = {10000, 30000, 60000, 100000};
  const float rates[] = {1e-4f, 5e-5f, 1.0f / 30000.0f, 2.5e-5f, 2e-5f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(env.level[i], levels[i]) << i;
    EXPECT_FLOAT_EQ(env.segmentRate[i], rates[i]) << i;
    if (i < 4) {
      EXPECT_EQ(env.segmentEnd[i], ends[i]) << i;
    }
  }
  EXPECT_EQ(env.releaseTime, 50000);
  EXPECT_EQ(env.curve, curve.data());
  EXPECT_EQ(env.curveLength, kCurveLength);

  start(makeSpec(64, 5, {0, 0, 0, 0, 0}, {0, 0, 5, 0, 0}));
  EXPECT_EQ(std::vector<float>(states[0].segmentRate, states[0].segmentRate + 5),
            (std::vector<float>{1.0f, 1.0f, 1.0f / 5000.0f, 1.0f, 1.0f}));
}

TEST_F(EnvelopeTest, StartRefusesAnIndexTheVoiceDoesNotHave) {
  std::memset(states, 0x5A, sizeof(states));
  unsigned char before[sizeof(states)];
  std::memcpy(before, states, sizeof(states));
  const EnvelopeSpec spec = makeSpec(64, 0, {0, 100, 100, 100, 0}, {1, 1, 1, 1, 1});
  EXPECT_EQ(startEnvelope(voice, spec, 3, curve.data(), kCurveLength), 1);
  EXPECT_EQ(startEnvelope(voice, spec, -1, curve.data(), kCurveLength), 1);
  voice.envCount = 2;
  EXPECT_EQ(startEnvelope(voice, spec, 2, curve.data(), kCurveLength), 1);
  EXPECT_EQ(std::memcmp(before, states, sizeof(states)), 0);
}

// Milliseconds whose microseconds, or whose sums, leave the int32 range hold at its ends.
TEST_F(EnvelopeTest, TimesBeyondTheMicrosecondRangeSaturate) {
  start(makeSpec(64, 0, {0, 100, 0, 0, 0}, {kMaxI32, 1, 3000000, -5, 3000000}));
  EXPECT_EQ(std::vector<int32_t>(states[0].segmentEnd, states[0].segmentEnd + 4),
            (std::vector<int32_t>{kMaxI32, kMaxI32, kMaxI32, kMaxI32 - 5000}));
  EXPECT_EQ(states[0].releaseTime, kMaxI32);
  EXPECT_FLOAT_EQ(states[0].segmentRate[0], 1.0f / 2147483648.0f);
  EXPECT_EQ(states[0].segmentRate[1], 1.0f);
  EXPECT_FLOAT_EQ(states[0].segmentRate[3], -1.0f / 5000.0f);

  start(makeSpec(64, 0, {0, 100, 0, 0, 0}, {-3000000, kMaxI32, kMinI32, 0, kMinI32}));
  EXPECT_EQ(std::vector<int32_t>(states[0].segmentEnd, states[0].segmentEnd + 4),
            (std::vector<int32_t>{kMinI32, -1, kMinI32, kMinI32}));
  EXPECT_EQ(states[0].releaseTime, kMinI32);
  EXPECT_FLOAT_EQ(states[0].segmentRate[1], 1.0f / 2147483647.0f);
}

// Attack over 100 samples, hold 50, fall to L2 over 100, to L3 over 100, then sustain; the
// hold is exactly L1 whatever L2 is.
TEST_F(EnvelopeTest, HeldShape) {
  for (int l2 : {50, -100, 100}) {
    voice.sampleCount = 0;
    start(makeSpec(64, 0, {0, 100, l2, 25, 0}, {10, 5, 10, 10, 20}));
    const std::vector<float> env = run(1000);
    const float level2 = level(l2);
    SCOPED_TRACE(l2);
    EXPECT_EQ(env[0], 0.0f);
    EXPECT_NEAR(env[50], 0.5f, 1e-6);
    for (int i = 1; i <= 100; ++i)
      ASSERT_GT(env[size_t(i)], env[size_t(i - 1)]) << i;
    for (int i = 100; i <= 150; ++i)
      ASSERT_EQ(env[size_t(i)], 1.0f) << i;
    EXPECT_NEAR(env[200], (1.0f + level2) * 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(env[250], level2);
    EXPECT_NEAR(env[300], (level2 + 0.25f) * 0.5f, 1e-6);
    for (int i = 351; i < 1000; ++i)
      ASSERT_EQ(env[size_t(i)], 0.25f) << i;
    EXPECT_EQ(last[0], 0.25f);
  }
}

// The voice's clock decides: blocks of any size give the same curves, for every envelope, and
// runEnvelopes leaves the clock to its caller.
TEST_F(EnvelopeTest, BlocksJoinSeamlessly) {
  start(makeSpec(64, 5, {0, 100, 50, 25, 0}, {10, 5, 10, 10, 20}), 0);
  start(makeSpec(40, -3, {-50, 20, 0, 10, 0}, {3, 0, 7, 1, 2}), 1);
  start(makeSpec(90, 10, {100, 0, 70, 70, 0}, {25, 2, 2, 20, 5}), 2);
  voice.note = 77;
  runEnvelopes(voice, 900);
  EXPECT_EQ(voice.sampleCount, 0u);
  std::vector<float> whole[kEnvelopeCount];
  for (int e = 0; e < kEnvelopeCount; ++e)
    whole[e].assign(out[e].begin(), out[e].begin() + 900);

  std::vector<float> pieces[kEnvelopeCount];
  for (int done = 0; done < 900; done += 64) {
    const int count = std::min(64, 900 - done);
    runEnvelopes(voice, count);
    voice.sampleCount += uint32_t(count);
    for (int e = 0; e < kEnvelopeCount; ++e) {
      pieces[e].insert(pieces[e].end(), out[e].begin(), out[e].begin() + count);
    }
  }
  for (int e = 0; e < kEnvelopeCount; ++e)
    EXPECT_EQ(pieces[e], whole[e]) << e;
}

TEST_F(EnvelopeTest, NoAttackStartsAtL0AndIsPastItAtOnce) {
  start(makeSpec(64, 0, {20, 80, 0, 0, 0}, {0, 10, 10, 10, 10}));
  const std::vector<float> env = run(50);
  EXPECT_FLOAT_EQ(env[0], 0.2f);
  for (int i = 1; i < 50; ++i)
    ASSERT_EQ(env[size_t(i)], level(80)) << i;
}

TEST_F(EnvelopeTest, ExactlyAtTheAttackEndTheOutputIsL1) {
  voice.usPerSample = 1000.0f;  // whole milliseconds per sample
  start(makeSpec(64, 0, {30, 70, 0, 0, 0}, {5, 10, 10, 10, 10}));
  const std::vector<float> env = run(8);
  EXPECT_LT(env[4], 0.7f);
  EXPECT_FLOAT_EQ(env[5], 0.7f);
  EXPECT_FLOAT_EQ(env[6], 0.7f);
}

TEST_F(EnvelopeTest, WithoutACurveSegmentsAreStraight) {
  ASSERT_EQ(
      startEnvelope(voice, makeSpec(64, 0, {0, 100, 0, 0, 0}, {10, 10, 10, 10, 10}), 0, nullptr, 0),
      0);
  const std::vector<float> env = run(100);
  EXPECT_FLOAT_EQ(env[25], 0.25f);
  EXPECT_FLOAT_EQ(env[50], 0.5f);
}

// Released 30 samples into a 100-sample attack: a straight line from the value reached,
// over 200 samples, towards L4, then 0.
TEST_F(EnvelopeTest, ReleaseRunsFromTheValueReached) {
  start(makeSpec(64, 0, {0, 100, 100, 100, 0}, {10, 10, 10, 10, 20}));
  const float reached = run(30).back();
  EXPECT_GT(reached, 0.0f);
  EXPECT_LT(reached, 0.5f);
  EXPECT_EQ(last[0], reached);

  release();
  const std::vector<float> env = run(400);
  EXPECT_FLOAT_EQ(env[0], reached);
  EXPECT_FLOAT_EQ(env[100], reached * 0.5f);
  EXPECT_GT(env[199], 0.0f);
  for (int i = 200; i < 400; ++i)
    ASSERT_EQ(env[size_t(i)], 0.0f) << i;
  EXPECT_EQ(last[0], reached);
}

TEST_F(EnvelopeTest, ReleaseTowardsL4DropsToZeroAtTheEnd) {
  start(makeSpec(64, 0, {0, 100, 25, 25, 50}, {1, 1, 1, 1, 20}));
  run(100);  // sustaining at 0.25
  release();
  const std::vector<float> env = run(300);
  EXPECT_FLOAT_EQ(env[0], 0.25f);
  EXPECT_NEAR(env[199], 0.5f, 0.01f);
  for (int i = 1; i < 200; ++i)
    ASSERT_GT(env[size_t(i)], env[size_t(i - 1)]) << i;
  for (int i = 200; i < 300; ++i)
    ASSERT_EQ(env[size_t(i)], 0.0f) << i;
}

TEST_F(EnvelopeTest, ReleaseWithoutTimeEndsAtOnce) {
  start(makeSpec(64, 0, {100, 100, 100, 100, 100}, {10, 10, 10, 10, 0}));
  run(50);
  release();
  for (float v : run(10))
    EXPECT_EQ(v, 0.0f);
}

TEST_F(EnvelopeTest, NegativeClockSilencesTheBlock) {
  for (int e = 0; e < kEnvelopeCount; ++e) {
    start(makeSpec(64, 0, {100, 100, 100, 100, 100}, {10, 10, 10, 10, 10}), e);
    std::fill(out[e].begin(), out[e].end(), 9.0f);
  }
  voice.sampleCount = 0x80000000u;
  runEnvelopes(voice, 64);
  for (int e = 0; e < kEnvelopeCount; ++e) {
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(out[e][size_t(i)], 0.0f) << e << " " << i;
  }
}

struct KeyCase {
  int keyFollow;
  int keyCenter;
  int note;
  float factor;  // how many times as fast as nominal
};

// Measured on the straight release: after 100 samples (10 ms) of a 1 s release from 1 to 0,
// the output is 1 - 0.01 * factor.
TEST_F(EnvelopeTest, KeyFollowScalesTime) {
  const KeyCase cases[] = {
      {0, 64, 127, 1.0f},
      {0, 64, 1, 1.0f},
      {5, 64, 127, 1.5f},
      {5, 64, 0, 0.5f},
      {5, 64, 64, 1.0f},
      {5, 64, 32, 0.75f},
      {10, 64, 127, 2.0f},
      {-100, 64, 0, 11.0f},
      {-128, 64, 0, 11.0f},
      {5, 0, 127, 1.5f},
      {5, 0, 0, 1.0f},
      {5, 127, 127, 1.0f},
      {5, 127, 0, 0.5f},
      // Past a factor of 0 time would stand still or run backwards and the note never end.
      {-128, 64, 96, 0.01f},
      {127, 64, 0, 0.01f},
      {10, 64, 0, 0.01f},
  };
  for (const KeyCase& c : cases) {
    start(makeSpec(c.keyCenter, c.keyFollow, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1000}));
    voice.note = int8_t(c.note);
    last[0] = 1.0f;
    release();
    const float v = run(101).back();
    EXPECT_NEAR((1.0f - v) * 100.0f, c.factor, 1e-4)
        << "keyFollow " << c.keyFollow << " centre " << c.keyCenter << " note " << c.note;
  }
}

// Adjusted times can come out negative or huge; the curve is only ever read inside the table
// and every output stays between the levels involved.
TEST_F(EnvelopeTest, TimesOutOfRangeKeepTheOutputInBounds) {
  const std::array<int32_t, 5> times[] = {
      {-100, 0, 0, 0, 10},
      {-100, 200, -50, 30, 5},
      {30, -200, 10, -5, -10},
      {kMaxI32, kMaxI32, 5, 5, kMaxI32},
      {kMinI32, kMaxI32, kMinI32, kMaxI32, kMinI32},
  };
  for (const auto& t : times) {
    voice.sampleCount = 0;
    voice.state = VoiceHeld;
    start(makeSpec(64, 9, {-60, 100, 40, -20, 80}, t));
    for (float v : run(3000))
      ASSERT_TRUE(v >= -0.6f && v <= 1.0f) << t[0] << " " << v;
    release();
    for (float v : run(3000))
      ASSERT_TRUE(v >= -0.6f && v <= 1.0f) << t[0] << " " << v;
  }
  // Times all negative: at once past every end, in the sustain.
  voice.sampleCount = 0;
  voice.state = VoiceHeld;
  start(makeSpec(64, 0, {0, 100, 40, 30, 0}, {-100, 0, 0, 0, 10}));
  for (float v : run(10))
    EXPECT_EQ(v, level(30));
  // A clock far on (just below the sign bit) stays in the sustain.
  voice.sampleCount = 0x7FFFFF00u;
  for (float v : run(200))
    EXPECT_EQ(v, level(30));
}

}  // namespace
