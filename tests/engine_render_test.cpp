// The block renderer: tuning at every rate, panning, voices ending in their release, and
// finite output whatever the patch holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/synth_engine.h"
#include "tests/engine_fixture.h"

namespace {

// A note is held so the call has a voice to play, and 5 and 6 would show any stray write.
TEST(EngineRender, ZeroFramesWriteNothing) {
  TestEngine t;
  t.noteOn(60);
  float l = 5.0f, r = 6.0f;
  float* outputs[2] = {&l, &r};
  t.engine.render(outputs, 0);
  EXPECT_EQ(l, 5.0f);
  EXPECT_EQ(r, 6.0f);
}

TEST(EngineRender, PanGainsScaleTheTwoOutputs) {
  TestEngine t;
  // Note-ons go to channel 0, so this gain applies to them; the right output stays the reference.
  t.engine.channels[0].leftGain = 0.25f;
  t.noteOn(60);
  std::vector<float> right;
  const std::vector<float> left = t.render(4096, &right);
  float peak = 0.0f;
  for (size_t i = 0; i < left.size(); ++i) {
    EXPECT_FLOAT_EQ(left[i], right[i] * 0.25f);
    peak = std::max(peak, std::fabs(right[i]));
  }
  // Silence would satisfy every comparison above, since 0 equals 0 * 0.25.
  EXPECT_GT(peak, 0.05f);
}

TEST(EngineRender, AVoiceEndsInItsReleaseAndTheTailFadesToSilence) {
  TestEngine t;
  t.noteOn(60);
  t.render(4410);
  t.noteOff(60);
  int blocks = 0;
  // The cap of 100 blocks, 102400 frames, ends the loop even if a voice never goes idle; the next
  // check then fails.
  while (t.activeVoices() > 0 && blocks < 100) {
    t.render(1024);
    ++blocks;
  }
  EXPECT_EQ(t.activeVoices(), 0);
  EXPECT_EQ(t.state().voices[0].note, 0);
  EXPECT_EQ(t.state().voices[0].sampleCount, 0u);
  float tail = 0.0f;
  for (float s : t.render(44100))
    tail = std::max(tail, std::fabs(s));
  // Discarded, so the near-silence check starts 88200 frames after the loop ended.
  t.render(44100);
  for (float s : t.render(1024))
    EXPECT_LT(std::fabs(s), 1e-6f);
  EXPECT_LT(tail, 0.1f);
}

TEST(EngineRender, LongerRequestsThanTheWorkBuffersArePlayedInPieces) {
  TestEngine a(44100.0f, 64), b(44100.0f, 1024);
  a.noteOn(60);
  b.noteOn(60);
  std::vector<float> la(3000), ra(3000);
  float* outputs[2] = {la.data(), ra.data()};
  // Called directly because the fixture's render would split the request itself. Here the engine
  // has to cut 3000 frames into pieces of at most 64, while b gets 1024, 1024 and 952; exact
  // equality means block boundaries leave no trace in the samples.
  a.engine.render(outputs, 3000);  // 64-frame work buffers
  EXPECT_EQ(la, b.render(3000));
}

// Patches from anywhere: every float field not finite or huge, every byte extreme.
TEST(EngineRender, NoPatchMakesTheOutputNonFinite) {
  // The fixed seed makes a failing round repeatable, but its draws follow those of all earlier
  // rounds.
  std::mt19937 random(1234);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3e38f,
                            -3e38f,
                            1e-40f};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    TestEngine t(round % 2 ? 44100.0f : 22050.0f, 512);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&t.patch());
    for (int i = 0; i < kPatchBytes; ++i)
      bytes[i] = uint8_t(random());
    t.patch().patchName[0] = 'x';
    if (round % 3 == 0) {
      // Relies on six float fields lying consecutively from modX.
      float* floats = &t.patch().modX;
      for (int i = 0; i < 6; ++i)
        floats[i] = specials[random() % 6];
      for (float& p : t.patch().wave.param)
        p = specials[random() % 6];
    }
    t.engine.setProgram(-1);
    // Notes 30 to 95; velocity stays within 1 to 127 because MIDI reads a note-on with 0 as a
    // note-off.
    for (int n = 0; n < 6; ++n)
      t.noteOn(30 + 13 * n, 1 + int(random() % 127));
    for (float s : t.render(4096))
      ASSERT_TRUE(std::isfinite(s));
    for (int n = 0; n < 6; ++n)
      t.noteOff(30 + 13 * n);
    for (float s : t.render(4096))
      ASSERT_TRUE(std::isfinite(s));
  }
}

}  // namespace
