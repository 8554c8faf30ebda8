// The demo rendered by the Windows module against the Linux render tool's output of the same demo.
// The two C libraries' sinf, cosf and atanf part in the last bit for about one argument in a
// hundred; through the wave tables, the filter coefficients and the phases that run on, those bits
// grow to a few parts in ten thousand of full scale, far below anything heard. A wrong event, a
// block out of place or another program leaves differences of the order of the sound itself. The
// largest difference is recorded as the test's largestDifference property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/render/float_wav.h"

namespace {

constexpr double kLargestAllowed = 2e-3;         // about -54 dB of full scale
constexpr double kLargestEnergyRatioDb = -50.0;  // of the difference to the sound
constexpr double kLeastPeak = 0.1;
constexpr double kDecibelsPerDecade = 10.0;

TEST(DemoMatchTest, WindowsRenderMatchesTheLinuxRenderSampleBySample) {
  FloatWav windows;
  FloatWav reference;
  std::string error;
  ASSERT_TRUE(readFloatWav(KESTRUNE_DEMO_RENDER, windows, error)) << error;
  ASSERT_TRUE(readFloatWav(KESTRUNE_DEMO_REFERENCE, reference, error)) << error;
  ASSERT_EQ(windows.channels, reference.channels);
  ASSERT_EQ(windows.sampleRate, reference.sampleRate);
  ASSERT_EQ(windows.samples.size(), reference.samples.size());

  double largest = 0.0;
  size_t where = 0;
  double loudest = 0.0;
  double differenceEnergy = 0.0;
  double soundEnergy = 0.0;
  for (size_t i = 0; i < reference.samples.size(); ++i) {
    const double sound = reference.samples[i];
    const double difference = double(windows.samples[i]) - sound;
    if (std::fabs(difference) > largest) {
      largest = std::fabs(difference);
      where = i;
    }
    loudest = std::max(loudest, std::fabs(sound));
    differenceEnergy += difference * difference;
    soundEnergy += sound * sound;
  }
  const size_t channels = size_t(reference.channels);
  const double ratioDb = differenceEnergy > 0.0
                             ? kDecibelsPerDecade * std::log10(differenceEnergy / soundEnergy)
                             : -HUGE_VAL;
  char text[96];
  std::snprintf(text, sizeof text, "%.3g", largest);
  RecordProperty("largestDifference", text);
  std::printf("largest difference %s at frame %zu of %zu; difference energy %.1f dB of the sound\n",
              text, where / channels, reference.samples.size() / channels, ratioDb);
  EXPECT_GT(loudest, kLeastPeak) << "the reference holds next to no sound";
  EXPECT_LE(largest, kLargestAllowed) << "at frame " << where / channels;
  EXPECT_LE(ratioDb, kLargestEnergyRatioDb);
}

}  // namespace
