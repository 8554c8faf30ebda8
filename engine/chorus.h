// The chorus: a short feedback delay line read by a raised-cosine swept tap, mixed with the
// dry signal.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"

// Puts a chorus into its constructed state (no delay line, rate 5 Hz, depth 0.5).
void chorusConstruct(Chorus& chorus);

// Sizes the delay line (allocating only when the rate changed) and derives the loop, the
// minimum delay and the LFO step; switches the chorus off when it cannot run.
void chorusSetup(Chorus& chorus, float sampleRate);

// The chorus pass over count samples of the bus, in place; nothing when the chorus is off.
void chorusProcess(Chorus& chorus, float* buffer, int count);

// The chorus pass taken apart for a renderer that runs the whole effects chain per sample: the
// same arithmetic as chorusProcess, with the LFO's part of the tap position worked out ahead for
// a stretch of samples. State goes back with store().
class ChorusRun {
 public:
  explicit ChorusRun(Chorus& chorus);
  // False where chorusProcess would leave the samples alone.
  bool active() const { return line_ != nullptr; }
  // For the LFO's next count phases, the tap's distance from the write position that each gives
  // (the minimum delay and the swept part), advancing the LFO past them.
  void sweep(float* taps, int count);
  float step(float x, float tap) {
    float* const line = line_;
    float written = line[w_] * feedback_ + x;
    if (!std::isfinite(written)) {
      // Whatever got into the loop would circulate for good: start again from silence.
      std::fill_n(line, chorus_.lineLength, 0.0f);
      written = std::isfinite(x) ? x : 0.0f;
    }
    line[w_] = written;

    float pos = tap + float(w_);
    if (pos >= loopF_) pos -= loopF_;
    if (!(pos >= 0.0f && pos < loopF_)) pos = 0.0f;
    const int32_t i = int32_t(pos);
    const int32_t next = i + 1 < loop_ ? i + 1 : 0;
    const float y = line[i] + (line[next] - line[i]) * (pos - float(i));
    if (--w_ < 0) w_ = loop_ - 1;
    return y * wet_ + (1.0f - wet_) * x;
  }
  // Moves the LFO and the write position on by count samples of silence through a silent line,
  // which stays as it is.
  void skipSilence(int count);
  void store() const;
  // Every entry the loop can read is exactly 0: silence in gives silence out.
  bool silent() const;

 private:
  Chorus& chorus_;
  float* line_ = nullptr;
  int32_t loop_ = 0;
  float span_ = 0.0f, minDelay_ = 0.0f, loopF_ = 0.0f;
  float feedback_ = 0.0f, wet_ = 0.0f, step_ = 0.0f;
  int32_t w_ = 0;
  float phase_ = 0.0f;
};

// Releases the delay line.
void chorusRelease(Chorus& chorus);
