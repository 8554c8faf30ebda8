// Second-order high-pass and low-pass filters of the effects chain (cookbook coefficients).
#pragma once

#include <cmath>
#include <limits>

#include "engine/audio_thread.h"
#include "engine/engine_state.h"

// Recomputes the coefficients from cutoff, q and the rate; may rewrite cutoff and q.
void biquadSetup(Biquad& filter, float sampleRate) KESTRUNE_AUDIO_THREAD;

// Filters count samples in place (direct form I, flushing values below 1e-25 to 0).
void biquadProcess(Biquad& filter, float* buffer, int count) KESTRUNE_AUDIO_THREAD;

// No output of a filter set up by biquadSetup at a rate up to kGainCeilingRate is larger than
// its largest input times these: the sums of the magnitudes of its impulse response at its q of
// 0.9, rounded up from their largest over every cutoff (the high-pass's at its lowest cutoffs,
// 2.97 at 192 kHz; the low-pass's at its highest, 2.545). Above that rate the high-pass's
// single-precision coefficients put a pole outside the unit circle at its lowest cutoffs, and it
// rings up until its history starts again from silence.
constexpr float kGainCeilingRate = 192000.0f;
constexpr float kHighPassGainCeiling = 3.0f;
constexpr float kLowPassGainCeiling = 2.55f;

// Values this small are flushed, so that silence decays to exact 0.
constexpr float kBiquadFlushBelow = 1e-25f;

// A filter's coefficients and history held in locals across a run of samples, stepping one
// sample at a time exactly as biquadProcess does; the history goes back with store(). Lets the
// renderer run the whole effects chain in one pass.
class BiquadRun {
 public:
  explicit BiquadRun(const Biquad& f) KESTRUNE_AUDIO_THREAD : b0_(f.b0),
                                                              b1_(f.b1),
                                                              b2_(f.b2),
                                                              a1_(f.a1),
                                                              a2_(f.a2),
                                                              x1_(flushed(f.x1)),
                                                              x2_(f.x2),
                                                              y1_(f.y1),
                                                              y2_(f.y2) {}

  float step(float in) KESTRUNE_AUDIO_THREAD {
    // Only an arriving input needs flushing: x1 always holds one already flushed (or the stored
    // one, flushed on the way in).
    const float x = flushed(in);
    // The output history is flushed as a pair. Zeroing the last output alone while the one
    // before still counts kicks a filter whose poles sit near the unit circle (a 20 Hz
    // high-pass) at every zero crossing, and its tail then rings on near the flush level.
    if (std::fabs(y1_) < kBiquadFlushBelow && std::fabs(y2_) < kBiquadFlushBelow) y1_ = y2_ = 0.0f;
    const float y = (b1_ * x1_ + b0_ * x) + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    if (!std::isfinite(y)) {
      // A non-finite input or a runaway recursion would otherwise stay in the history for
      // good: start again from silence.
      x1_ = x2_ = y1_ = y2_ = 0.0f;
      return 0.0f;
    }
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

  // The step without its two guards, for a run that checks afterwards that neither would have
  // acted: that the history did not start flushable (historyAboveFlush) and that every output
  // is finite and at least kBiquadFlushBelow in size (outputsUnguardable). Off the recursion,
  // the checks cost the run next to nothing; inside it, they lengthened each step.
  float stepUnguarded(float in) KESTRUNE_AUDIO_THREAD {
    const float x = flushed(in);
    const float y = (b1_ * x1_ + b0_ * x) + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

  bool historyAboveFlush() const KESTRUNE_AUDIO_THREAD {
    return !(std::fabs(y1_) < kBiquadFlushBelow && std::fabs(y2_) < kBiquadFlushBelow);
  }

  void store(Biquad& f) const KESTRUNE_AUDIO_THREAD {
    f.x1 = x1_;
    f.x2 = x2_;
    f.y1 = y1_;
    f.y2 = y2_;
  }

 private:
  static float flushed(float v) KESTRUNE_AUDIO_THREAD {
    return std::fabs(v) < kBiquadFlushBelow ? 0.0f : v;
  }

  float b0_, b1_, b2_, a1_, a2_;
  float x1_, x2_, y1_, y2_;
};

// True when no output of an unguarded run was non-finite or small enough to flush: the guarded
// steps would then have given the same samples.
inline bool outputsUnguardable(const float* y, int count) KESTRUNE_AUDIO_THREAD {
  int outside = 0;
  for (int k = 0; k < count; ++k) {
    const float size = std::fabs(y[k]);
    outside |=
        int(!(size >= kBiquadFlushBelow)) | int(!(size <= std::numeric_limits<float>::max()));
  }
  return outside == 0;
}

// A filter whose history is all zeros turns silence into silence.
inline bool biquadAtRest(const Biquad& f) KESTRUNE_AUDIO_THREAD {
  return f.x1 == 0.0f && f.x2 == 0.0f && f.y1 == 0.0f && f.y2 == 0.0f;
}
