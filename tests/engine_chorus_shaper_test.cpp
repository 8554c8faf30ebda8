// The chorus (line sizing, loop and tap, feedback, switching off, keeping the line) and the
// arctangent waveshaper.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "engine/chorus.h"
#include "engine/portable_math.h"
#include "engine/shaper.h"
#include "engine/voice_lanes.h"

// Every allocation of this test program is counted, so that a test can tell whether the
// chorus set-up made a new line or kept the one it had.
namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Kept out of line: inlined, the compiler takes the free() for a mismatch with new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kTwoPi = 6.283185307179586;

class ChorusTest : public testing::Test {
 protected:
  ChorusTest() { chorusConstruct(chorus); }
  ~ChorusTest() override { chorusRelease(chorus); }

  // What the rebuild does with the patch's "Freq." and "Depth".
  void configure(float rate, float depth, float sampleRate = 44100.0f) {
    chorus.rate = rate;
    chorus.depth = depth;
    chorus.wet = depth * 0.5f;
    chorus.feedback = chorus.wet;
    chorusPrepareLine(chorus, sampleRate);
    chorusSetup(chorus, sampleRate);
  }

  std::vector<float> impulse(size_t length) {
    std::vector<float> signal(length, 0.0f);
    signal[0] = 1.0f;
    return signal;
  }

  Chorus chorus{};
};

TEST_F(ChorusTest, ConstructedState) {
  EXPECT_EQ(chorus.delayLine, nullptr);
  EXPECT_EQ(chorus.activeRate, 1.0f);
  EXPECT_EQ(chorus.rate, 5.0f);
  EXPECT_EQ(chorus.baseDelay, 0.02f);
  EXPECT_EQ(chorus.depth, 0.5f);
  EXPECT_EQ(chorus.wet, 0.5f);
  EXPECT_EQ(chorus.feedback, 0.1f);
}

struct LengthCase {
  float sampleRate;
  float depth;
  int32_t line;
  int32_t minDelay;
  int32_t loop;
};

const LengthCase kLengths[] = {
    {44100.0f, 0.2f, 882, 1, 19},  {44100.0f, 1.0f, 882, 1, 89},   {48000.0f, 1.0f, 960, 1, 97},
    {96000.0f, 0.5f, 1920, 3, 99}, {44100.0f, 50.0f, 882, 1, 882},  // the loop is limited to the
                                                                    // whole line
};

TEST_F(ChorusTest, LineLoopAndMinimumDelay) {
  for (const LengthCase& c : kLengths) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, depth " << c.depth);
    configure(5.0f, c.depth, c.sampleRate);
    EXPECT_EQ(chorus.activeRate, c.sampleRate);
    EXPECT_EQ(chorus.lineLength, c.line);
    EXPECT_EQ(chorus.minDelay, c.minDelay);
    EXPECT_EQ(chorus.loopLength, c.loop);
    EXPECT_FLOAT_EQ(chorus.lfoStep, float(5.0 * kTwoPi / c.sampleRate));
  }
}

TEST_F(ChorusTest, FeedbackIsLimited) {
  chorus.depth = 1.0f;
  for (auto [in, out] : {std::pair{3.0f, 1.0f}, {-3.0f, -1.0f}, {kNaN, -1.0f}, {0.3f, 0.3f}}) {
    chorus.feedback = in;
    chorusPrepareLine(chorus, 44100.0f);
    chorusSetup(chorus, 44100.0f);
    EXPECT_EQ(chorus.feedback, out) << in;
  }
}

TEST_F(ChorusTest, UnusableDepthOrRateSwitchesOff) {
  for (float depth : {0.0f, -0.5f, kNaN, kInf}) {
    configure(5.0f, 1.0f);
    configure(5.0f, depth);
    EXPECT_EQ(chorus.activeRate, 0.0f) << depth;
  }
  // Below about 25 kHz a tiny depth leaves no loop at all; below 50 Hz not even a line.
  for (auto [sampleRate, depth] : {std::pair{1000.0f, 0.001f}, {20.0f, 1.0f}, {0.0f, 1.0f}}) {
    configure(5.0f, depth, sampleRate);
    EXPECT_EQ(chorus.activeRate, 0.0f) << sampleRate;
  }
  std::vector<float> signal = {0.5f, -0.25f, 1.0f};
  const std::vector<float> unchanged = signal;
  chorusProcess(chorus, signal.data(), int(signal.size()));
  EXPECT_EQ(signal, unchanged);
}

TEST_F(ChorusTest, NonFiniteRateStopsTheLfo) {
  for (float rate : {kNaN, kInf, -kInf}) {
    configure(rate, 1.0f);
    EXPECT_EQ(chorus.lfoStep, 0.0f) << rate;
  }
}

// Only a new length needs a new line; a new rate, or switching back on after depth 0, clears
// the line in place, and a new "Freq." or "Depth" keeps what it holds.
TEST_F(ChorusTest, LineIsKeptClearedOrReplaced) {
  configure(5.0f, 1.0f);
  float* const line = chorus.delayLine;
  auto fillLine = [&] { std::fill_n(chorus.delayLine, chorus.lineLength, 0.25f); };
  auto lineIsClear = [&] {
    return std::all_of(chorus.delayLine, chorus.delayLine + chorus.lineLength,
                       [](float v) { return v == 0.0f; });
  };
  auto allocationsDuring = [&](float rate, float depth, float sampleRate) {
    const long before = allocations;
    configure(rate, depth, sampleRate);
    return allocations - before;
  };

  fillLine();
  EXPECT_EQ(allocationsDuring(2.0f, 0.3f, 44100.0f), 0);
  EXPECT_EQ(chorus.delayLine, line);
  EXPECT_EQ(chorus.delayLine[5], 0.25f);

  EXPECT_EQ(allocationsDuring(2.0f, 0.0f, 44100.0f), 0);
  EXPECT_EQ(allocationsDuring(2.0f, 0.3f, 44100.0f), 0);
  EXPECT_EQ(chorus.activeRate, 44100.0f);
  EXPECT_EQ(chorus.delayLine, line);
  EXPECT_TRUE(lineIsClear());

  fillLine();
  EXPECT_EQ(allocationsDuring(2.0f, 0.3f, 44100.5f), 0);  // same length of line
  EXPECT_EQ(chorus.delayLine, line);
  EXPECT_TRUE(lineIsClear());

  EXPECT_EQ(allocationsDuring(2.0f, 0.3f, 48000.0f), 1);
  EXPECT_EQ(chorus.lineLength, 960);
  EXPECT_TRUE(lineIsClear());

  // A patch change may run on the audio thread: without a line for its rate the chorus stays
  // off rather than allocate one.
  chorusRelease(chorus);
  const long before = allocations;
  chorusSetup(chorus, 48000.0f);
  EXPECT_EQ(allocations, before);
  EXPECT_EQ(chorus.activeRate, 0.0f);
}

TEST_F(ChorusTest, ProcessingAllocatesNothing) {
  configure(5.0f, 1.0f);
  std::vector<float> signal(4096, 0.5f);
  const long before = allocations;
  chorusProcess(chorus, signal.data(), int(signal.size()));
  EXPECT_EQ(allocations, before);
}

// With the LFO held still the tap delay is fixed: at phase 0 the shortest delay, at phase pi
// the longest, L - 1; each pass round the loop multiplies by the feedback.
TEST_F(ChorusTest, TapDelayAndFeedbackRoundTheLoop) {
  struct TapCase {
    float phase;
    size_t delay;
  };
  for (const TapCase c : {TapCase{0.0f, 1}, TapCase{3.14159265f, 88}}) {
    chorusRelease(chorus);
    chorusConstruct(chorus);
    configure(0.0f, 1.0f);  // loop 89, minimum delay 1
    chorus.lfoPhase = c.phase;
    chorus.wet = 1.0f;
    chorus.feedback = 0.5f;
    std::vector<float> signal = impulse(400);
    chorusProcess(chorus, signal.data(), int(signal.size()));
    for (size_t i = 0; i < signal.size(); ++i) {
      float expected = 0.0f;
      if (i >= c.delay && (i - c.delay) % 89 == 0)
        expected = std::pow(0.5f, float((i - c.delay) / 89));
      ASSERT_FLOAT_EQ(signal[i], expected) << "phase " << c.phase << " sample " << i;
    }
  }
}

TEST_F(ChorusTest, DryAndWetMix) {
  configure(0.0f, 1.0f);
  chorus.wet = 0.25f;
  chorus.feedback = 0.0f;
  std::vector<float> signal = impulse(4);
  chorusProcess(chorus, signal.data(), int(signal.size()));
  EXPECT_FLOAT_EQ(signal[0], 0.75f);
  EXPECT_FLOAT_EQ(signal[1], 0.25f);
  EXPECT_FLOAT_EQ(signal[2], 0.0f);
}

TEST_F(ChorusTest, PhaseAndWriteIndexCarryOverUnlessOutOfRange) {
  configure(5.0f, 1.0f);
  std::vector<float> signal(50, 0.1f);
  chorusProcess(chorus, signal.data(), int(signal.size()));
  const float phase = chorus.lfoPhase;
  EXPECT_EQ(chorus.writeIndex, 89 - 50);
  EXPECT_NEAR(phase, 50 * chorus.lfoStep, 1e-5f);

  configure(5.0f, 0.5f);  // loop 45: write index 39 still fits
  EXPECT_EQ(chorus.writeIndex, 39);
  EXPECT_EQ(chorus.lfoPhase, phase);
  configure(5.0f, 0.2f);  // loop 19
  EXPECT_EQ(chorus.writeIndex, 0);
}

// However fast, backwards or broken the LFO, the tap stays inside the line and the phase
// inside one turn.
TEST_F(ChorusTest, LfoStaysWithinOneTurn) {
  for (float rate : {20.0f, -20.0f, 1e6f, -1e30f, 3e38f}) {
    configure(rate, 1.0f);
    EXPECT_GE(chorus.lfoStep, -6.2831855f) << rate;
    EXPECT_LE(chorus.lfoStep, 6.2831855f) << rate;
    std::vector<float> signal(5000);
    for (size_t i = 0; i < signal.size(); ++i)
      signal[i] = std::sin(float(i) * 0.01f);
    chorusProcess(chorus, signal.data(), int(signal.size()));
    EXPECT_GE(chorus.lfoPhase, 0.0f) << rate;
    EXPECT_LE(chorus.lfoPhase, 6.2831855f) << rate;
    for (float v : signal)
      ASSERT_TRUE(std::isfinite(v)) << rate;
  }
  configure(5.0f, 1.0f);
  chorus.lfoPhase = kNaN;
  std::vector<float> signal(100, 0.5f);
  chorusProcess(chorus, signal.data(), int(signal.size()));
  EXPECT_TRUE(std::isfinite(chorus.lfoPhase));
  for (float v : signal)
    ASSERT_TRUE(std::isfinite(v));
}

// A value that is not finite would circulate in the loop for good; the line starts again
// from silence instead.
TEST_F(ChorusTest, NonFiniteInputClearsTheLine) {
  for (float bad : {kNaN, kInf}) {
    configure(3.0f, 1.0f);
    std::vector<float> signal(300, 0.0f);
    for (size_t i = 0; i < 100; ++i)
      signal[i] = std::sin(float(i) * 0.1f);
    signal[100] = bad;
    chorusProcess(chorus, signal.data(), int(signal.size()));
    for (size_t i = 101; i < signal.size(); ++i)
      ASSERT_EQ(signal[i], 0.0f) << bad << " " << i;
  }
}

// The chorus sweep's cosines, several at a time, give the one-at-a-time cosine's bits over the
// LFO's whole turn, ends and quarter-turn boundaries included, in every lane.
TEST(SweepCosine, GivesTheScalarCosinesBits) {
  constexpr int kSteps = 1 << 20;
  std::vector<double> arguments;
  for (int i = 0; i <= kSteps; ++i)
    arguments.push_back(double(float(6.283185307179586 * double(i) / kSteps)));
  for (int quarter = 0; quarter <= 4; ++quarter) {
    const float boundary = float(1.5707963267948966 * quarter);
    float below = boundary, above = boundary;
    for (int ulp = 0; ulp < 8; ++ulp) {
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, 7.0f);
      arguments.push_back(below);
      arguments.push_back(above);
    }
  }
  for (const RenderPath path : {RenderPath::Scalar, RenderPath::Avx2}) {
    if (!renderPathAvailable(path)) continue;
    // Every offset, so that each argument meets its neighbours in every lane of a register.
    for (size_t offset = 0; offset < 4; ++offset) {
      std::vector<float> values;
      for (size_t i = offset; i < arguments.size(); ++i)
        values.push_back(float(arguments[i]));
      sweepCosines(path, values.data(), int32_t(values.size()));
      for (size_t i = offset; i < arguments.size(); ++i)
        ASSERT_EQ(values[i - offset], portableCos(float(arguments[i]))) << arguments[i];
    }
  }
}

class ShaperTest : public testing::Test {
 protected:
  ShaperTest() : table(kShaperLength) { buildShaperTable(table.data(), kShaperLength); }

  float shape(float x, float drive = 1.0f) {
    shapeBlock(table.data(), kShaperLength, drive, &x, 1);
    return x;
  }

  std::vector<float> table;
};

TEST_F(ShaperTest, TableIsTheScaledArctangent) {
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_NEAR(table[256], 0.7094, 1e-4);
  EXPECT_NEAR(table[511], 0.99929, 1e-5);
  for (int i = 1; i < kShaperLength; ++i)
    ASSERT_GT(table[i], table[i - 1]) << i;
}

TEST_F(ShaperTest, OddSymmetricSoftSaturation) {
  EXPECT_EQ(shape(0.0f), 0.0f);
  EXPECT_NEAR(shape(0.01f), 0.01f * 0.271f, 1e-5);
  EXPECT_NEAR(shape(1.0f), 0.263f, 1e-3);
  EXPECT_NEAR(shape(3.0f), 0.66f, 5e-3);
  for (float x : {1e-6f, 0.01f, 0.5f, 1.0f, 3.0f, 6.640625f, 10.0f, 1000.0f}) {
    EXPECT_EQ(shape(-x), -shape(x)) << x;
    EXPECT_GT(shape(x * 1.01f), shape(x)) << x;
  }
  EXPECT_NEAR(shape(-1.0f, 2.0f), shape(-2.0f), 1e-7);
}

// 510 / 76.8 lands on the last step of the table; beyond it the curve goes straight on with
// that step's slope, so it keeps rising without end.
TEST_F(ShaperTest, StraightContinuationPastTheTable) {
  const float boundary = 510.0f / 76.8f;
  EXPECT_NEAR(shape(boundary), table[510], 1e-5);
  EXPECT_NEAR(shape(std::nextafter(boundary, 0.0f)), shape(boundary), 1e-5);
  const float slope = (table[511] - table[510]) * 76.8f;
  for (float x : {7.0f, 20.0f, 100.0f}) {
    EXPECT_NEAR(shape(x) - shape(boundary), slope * (x - boundary), 1e-4 * x) << x;
  }
}

TEST_F(ShaperTest, InputsThatAreNotFiniteGiveSilence) {
  for (float x : {kNaN, kInf, -kInf})
    EXPECT_EQ(shape(x), 0.0f) << x;
  EXPECT_EQ(shape(1e30f, 1e30f), 0.0f);  // the drive overflows
  EXPECT_TRUE(std::isfinite(shape(1e30f)));
  EXPECT_GT(shape(1e30f), 1e28f);
}

// The four-lane step is the one-sample step in every lane: inside the table, on its edge, past
// it, for both signs and zeros, and for inputs that are not numbers, with each in every lane.
TEST_F(ShaperTest, FourSamplesAtATimeShapeAsOneAtATime) {
  const float boundary = 510.0f / 76.8f;
  const std::vector<float> inputs = {
      0.0f,     -0.0f,     1e-30f, -1e-6f, 0.3f, -1.0f, 3.0f, std::nextafter(boundary, 0.0f),
      boundary, -boundary, 20.0f,  -1e30f, kNaN, kInf,  -kInf};
  for (const float drive : {0.5f, 1.0f, 1e30f}) {
    const ShaperRun shaper(table.data(), kShaperLength, drive);
    for (size_t first = 0; first < inputs.size(); ++first) {
      Float4 x;
      for (int lane = 0; lane < 4; ++lane)
        x[lane] = inputs[(first + size_t(lane)) % inputs.size()];
      const Float4 y = shaper.step4(x);
      for (int lane = 0; lane < 4; ++lane) {
        const float one = shaper.step(x[lane]);
        EXPECT_EQ(std::signbit(y[lane]), std::signbit(one)) << x[lane] << " drive " << drive;
        if (std::isnan(one)) {
          EXPECT_TRUE(std::isnan(y[lane]));
        } else {
          EXPECT_EQ(y[lane], one) << x[lane] << " drive " << drive;
        }
      }
    }
  }
}

}  // namespace
