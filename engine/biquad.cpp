// The effects chain's two second-order filters: coefficient setup (off the audio path) and the
// direct-form-I pass (audio thread: no allocation, no locks). Where they sit in the chain is the
// renderer's affair.
#include "engine/biquad.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kFlushBelow = 1e-25f;  // values this small are flushed so silence decays to 0
constexpr float kDefaultQ = 0.707f;
constexpr float kLowestCutoff = 0.5f;
constexpr float kHighPassFloor = 10.0f;
constexpr float kLowPassFloor = 100.0f;
constexpr float kCutoffCeiling = 0.49f;  // of the sample rate

inline float flushed(float v) {
  return std::fabs(v) < kFlushBelow ? 0.0f : v;
}

}  // namespace

void biquadSetup(Biquad& filter, float sampleRate) {
  if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) return;
  const bool highPass = filter.filterType == FilterHighPass;
  if (!highPass && filter.filterType != FilterLowPass) return;

  // A q of 0 (or one that gives no usable damping) would divide by zero below.
  if (!(filter.q > 0.0f) || !std::isfinite(filter.q)) filter.q = kDefaultQ;
  if (!(filter.cutoff >= kLowestCutoff) || !std::isfinite(filter.cutoff)) {
    filter.cutoff = kLowestCutoff;
  }
  const float floor = highPass ? kHighPassFloor : kLowPassFloor;
  if (filter.cutoff < floor) filter.cutoff = floor;
  // Above the Nyquist frequency either filter turns unstable, the high-pass as well.
  const float ceiling = kCutoffCeiling * sampleRate;
  if (filter.cutoff > ceiling) filter.cutoff = ceiling;

  const float omega = float(kTwoPi * double(filter.cutoff) / double(sampleRate));
  const float sn = std::sin(omega);
  const float cs = std::cos(omega);
  const float alpha = sn / (2.0f * filter.q);

  float b0, b1, b2, a1;
  if (highPass) {
    b0 = (1.0f + cs) * 0.5f;
    b1 = -(1.0f + cs);
    b2 = b0;
    a1 = -2.0f * cs;
  } else {
    b0 = (1.0f - cs) * 0.5f;
    b1 = 1.0f - cs;
    b2 = b0;
    // The low-pass takes this one cosine in double precision; the sound depends on it.
    a1 = float(-2.0 * std::cos(double(omega)));
  }
  const float a2 = 1.0f - alpha;
  const float inverseA0 = 1.0f / (1.0f + alpha);

  filter.b0 = flushed(b0 * inverseA0);
  filter.b1 = flushed(b1 * inverseA0);
  filter.b2 = flushed(b2 * inverseA0);
  filter.a1 = flushed(a1 * inverseA0);
  filter.a2 = flushed(a2 * inverseA0);
}

void biquadProcess(Biquad& filter, float* buffer, int count) {
  if (buffer == nullptr || count <= 0) return;
  const float b0 = filter.b0, b1 = filter.b1, b2 = filter.b2;
  const float a1 = filter.a1, a2 = filter.a2;
  float x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
  for (int j = 0; j < count; ++j) {
    const float x = flushed(buffer[j]);
    x1 = flushed(x1);
    // The output history is flushed as a pair. Zeroing the last output alone while the one before
    // still counts kicks a filter whose poles sit near the unit circle (a 20 Hz high-pass) at
    // every zero crossing, and its tail then rings on near the flush level for good.
    if (std::fabs(y1) < kFlushBelow && std::fabs(y2) < kFlushBelow) y1 = y2 = 0.0f;
    float y = (b1 * x1 + b0 * x) + b2 * x2 - a1 * y1 - a2 * y2;
    if (!std::isfinite(y)) {
      // A non-finite input or a runaway recursion would otherwise stay in the history for
      // good: start again from silence.
      x1 = x2 = y1 = y2 = 0.0f;
      buffer[j] = 0.0f;
      continue;
    }
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    buffer[j] = y;
  }
  filter.x1 = x1;
  filter.x2 = x2;
  filter.y1 = y1;
  filter.y2 = y2;
}
