// The effects chain's two second-order filters: coefficient setup (off the audio path) and the
// direct-form-I pass (audio thread: no allocation, no locks). Where they sit in the chain is the
// renderer's affair.
#include "engine/biquad.h"

#include <cmath>

#include "engine/numeric.h"
#include "engine/portable_math.h"

namespace {

constexpr float kDefaultQ = 0.707f;
constexpr float kLowestCutoff = 0.5f;
constexpr float kHighPassFloor = 10.0f;
constexpr float kLowPassFloor = 100.0f;
constexpr float kCutoffCeiling = 0.49f;  // of the sample rate

inline float flushed(float v) {
  return std::fabs(v) < kBiquadFlushBelow ? 0.0f : v;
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
  const float sn = portableSin(omega);
  const float cs = portableCos(omega);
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
    a1 = float(-2.0 * portableCos(double(omega)));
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
  BiquadRun run(filter);
  for (int j = 0; j < count; ++j)
    buffer[j] = run.step(buffer[j]);
  run.store(filter);
}
