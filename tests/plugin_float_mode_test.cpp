// The audio thread's floating-point mode: rendering leaves the host's mode exactly as it found
// it, and a note's tail through filters and chorus dies away to exact zeros instead of lingering
// in denormal numbers, which would make every later block of silence slow.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plugin/vst2/qor_vst.h"
#include "tests/plugin_fixture.h"

namespace {

class FloatModeTest : public PluginTest {};

struct HostMode {
  const char* what;
  unsigned csr;
};

TEST_F(FloatModeTest, RenderingGivesTheHostItsModeBack) {
  constexpr unsigned kDefault = 0x1F80;
  const HostMode modes[] = {
      {"the default mode", kDefault},
      {"flush-to-zero already on", kDefault | 0x8040},
      {"rounding toward zero, overflow unmasked, a sticky inexact flag",
       (kDefault & ~0x0400u) | 0x6000 | 0x0020},
  };
  VstEventList notes(4);
  const MidiMessage on[] = {{0, 0x90, 60, 100}, {10, 0x90, 67, 100}};
  AudioBlock block;
  const unsigned before = _mm_getcsr();
  for (const HostMode& mode : modes) {
    block.send(record(), notes.set(on, 2));
    _mm_setcsr(mode.csr);
    block.process(record());
    const unsigned after = _mm_getcsr();
    _mm_setcsr(before);
    EXPECT_EQ(after, mode.csr) << mode.what;
    EXPECT_TRUE(block.allFinite()) << mode.what;
  }
}

bool filterAtRest(const Biquad& filter) {
  return filter.x1 == 0.0f && filter.x2 == 0.0f && filter.y1 == 0.0f && filter.y2 == 0.0f;
}

bool chorusAtRest(const Chorus& chorus) {
  return std::all_of(chorus.delayLine, chorus.delayLine + chorus.lineLength,
                     [](float v) { return v == 0.0f; });
}

bool denormal(float v) {
  return std::fpclassify(v) == FP_SUBNORMAL;
}

bool holdsDenormals(const EngineState& engine) {
  for (const Biquad* f : {&engine.highPass, &engine.lowPass})
    if (denormal(f->x1) || denormal(f->x2) || denormal(f->y1) || denormal(f->y2)) return true;
  const Chorus& chorus = engine.chorus;
  return std::any_of(chorus.delayLine, chorus.delayLine + chorus.lineLength, denormal);
}

TEST_F(FloatModeTest, ATailThroughFiltersAndChorusEndsInExactZeros) {
  // Both filters well inside the band and the chorus on, so each holds a ringing tail.
  const struct {
    int32_t index;
    float value;
  } settings[] = {{4, 0.3f}, {5, 0.2f}, {7, 0.6f}};
  for (const auto& s : settings)
    record()->setParameter(record(), s.index, s.value);
  const EngineState& engine = *objectOf(record()).instrument().sound().engineState;
  ASSERT_NE(engine.chorus.activeRate, 0.0f);

  VstEventList notes(2);
  const MidiMessage on[] = {{0, 0x90, 48, 127}};
  const MidiMessage off[] = {{0, 0x80, 48, 0}};
  AudioBlock block;
  block.send(record(), notes.set(on, 1));
  for (int i = 0; i < 40; ++i)
    block.process(record());
  ASSERT_GT(block.peak(), 0.01f);
  block.send(record(), notes.set(off, 1));

  // A minute of audio is far beyond any release of the patch and any decay of the effects.
  const int32_t blocks = int32_t(60.0f * kTestRate) / kTestBlock;
  int32_t quiet = -1;
  int32_t denormalBlocks = 0;
  for (int32_t i = 0; i < blocks && quiet < 0; ++i) {
    block.process(record());
    if (holdsDenormals(engine)) ++denormalBlocks;
    if (block.allEqual(0.0f) && filterAtRest(engine.highPass) && filterAtRest(engine.lowPass) &&
        chorusAtRest(engine.chorus))
      quiet = i;
  }
  EXPECT_GE(quiet, 0) << "the tail never reached exact zero";
  EXPECT_EQ(denormalBlocks, 0);
}

}  // namespace
