// The demo rendered by the Windows module against the Linux render tool's output of the same demo:
// the same samples, bit for bit. The engine computes its sines, cosines and arctangents itself
// and everything else in plain IEEE arithmetic, so nothing in it depends on the platform's C
// library; a difference means something does. The largest difference and where it lies are
// printed, to tell a stray bit from a wrong event, a block out of place or another program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/render/float_wav.h"

namespace {

constexpr double kLeastPeak = 0.1;

TEST(DemoMatchTest, WindowsRenderIsTheLinuxRenderBitForBit) {
  FloatWav windows;
  FloatWav reference;
  std::string error;
  ASSERT_TRUE(readFloatWav(KESTRUNE_DEMO_RENDER, windows, error)) << error;
  ASSERT_TRUE(readFloatWav(KESTRUNE_DEMO_REFERENCE, reference, error)) << error;
  ASSERT_EQ(windows.channels, reference.channels);
  ASSERT_EQ(windows.sampleRate, reference.sampleRate);
  ASSERT_EQ(windows.samples.size(), reference.samples.size());

  size_t differing = 0;
  size_t where = 0;
  double largest = 0.0;
  double loudest = 0.0;
  for (size_t i = 0; i < reference.samples.size(); ++i) {
    const float sound = reference.samples[i];
    loudest = std::max(loudest, std::fabs(double(sound)));
    if (std::memcmp(&windows.samples[i], &sound, sizeof sound) == 0) continue;
    ++differing;
    const double difference = std::fabs(double(windows.samples[i]) - double(sound));
    if (!(difference <= largest)) {
      largest = difference;
      where = i;
    }
  }
  const size_t channels = size_t(reference.channels);
  std::printf("%zu of %zu samples differ; largest difference %.3g at frame %zu\n", differing,
              reference.samples.size(), largest, where / channels);
  EXPECT_GT(loudest, kLeastPeak) << "the reference holds next to no sound";
  EXPECT_EQ(differing, 0u) << "largest difference " << largest << " at frame " << where / channels;
}

}  // namespace
