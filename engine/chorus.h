// The chorus: a short feedback delay line read by a raised-cosine swept tap, mixed with the
// dry signal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/audio_thread.h"
#include "engine/engine_state.h"
#include "engine/numeric.h"
#include "engine/portable_math.h"
#include "engine/vector_types.h"

// A patch's chorus depth d sets both the wet level and the loop's feedback to d times this.
constexpr float kChorusWetPerDepth = 0.5f;

// Puts a chorus into its constructed state (no delay line, rate 5 Hz, depth 0.5).
void chorusConstruct(Chorus& chorus);

// Sizes the delay line for a rate, off the audio path: the one place it is allocated. A failed
// allocation keeps the old line with its own length.
void chorusPrepareLine(Chorus& chorus, float sampleRate);

// Derives the loop, the minimum delay and the LFO step, clearing the line when the chorus comes
// on at a new rate or after being off; switches it off when it cannot run, a line not prepared
// for the rate included. Allocates nothing, so a patch change may run it on the audio thread.
void chorusSetup(Chorus& chorus, float sampleRate) KESTRUNE_AUDIO_THREAD;

// The chorus pass over count samples of the bus, in place; nothing when the chorus is off.
void chorusProcess(Chorus& chorus, float* buffer, int count) KESTRUNE_AUDIO_THREAD;

// The LFO one sample on, kept within one turn.
inline float advancedPhase(float phase, float step) KESTRUNE_AUDIO_THREAD {
  // 2 pi rounds up to kTwoPiFloat, so a float reaches the double 2 pi exactly when it reaches
  // kTwoPiFloat: compared as floats, without a conversion each sample.
  static_assert(double(kTwoPiFloat) > kTwoPi, "2 pi must round up to the float compared with");
  phase += step;
  if (phase >= kTwoPiFloat) {
    phase -= kTwoPiFloat;
  } else if (phase < 0.0f) {
    phase += kTwoPiFloat;  // a negative rate runs the LFO backwards
  }
  return phase;
}

// The chorus pass taken apart for a renderer that runs the whole effects chain per sample: the
// same arithmetic as chorusProcess, with the LFO's part of the tap position worked out ahead for
// a stretch of samples. A plain value, so that a loop can keep it in registers; state goes back
// with store().
class ChorusRun {
 public:
  explicit ChorusRun(const Chorus& chorus) KESTRUNE_AUDIO_THREAD {
    if (chorus.activeRate == 0.0f) return;
    const int32_t loop = chorus.loopLength;
    if (chorus.delayLine == nullptr || loop < 1 || loop > chorus.lineLength) return;
    line_ = chorus.delayLine;
    lineLength_ = chorus.lineLength;
    loop_ = loop;
    const int32_t minDelay = std::clamp(chorus.minDelay, int32_t(0), loop);
    span_ = float(loop - minDelay - 1);
    minDelay_ = float(minDelay);
    loopF_ = float(loop);
    feedback_ = chorus.feedback;
    wet_ = chorus.wet;
    step_ = chorus.lfoStep;
    w_ = (chorus.writeIndex >= 0 && chorus.writeIndex < loop) ? chorus.writeIndex : 0;
    phase_ = std::isfinite(chorus.lfoPhase) ? chorus.lfoPhase : 0.0f;
  }

  // False where chorusProcess would leave the samples alone.
  bool active() const KESTRUNE_AUDIO_THREAD { return line_ != nullptr; }

  // For the LFO's next count phases, the tap's distance from the write position that each gives
  // (the minimum delay and the swept part), advancing the LFO past them.
  void sweep(float* taps, int count) KESTRUNE_AUDIO_THREAD {
    float phase = phase_;
    for (int j = 0; j < count; ++j) {
      taps[j] = (1.0f - portableCos(phase)) * 0.5f * span_ + minDelay_;
      phase = advancedPhase(phase, step_);
    }
    phase_ = phase;
  }
  // The same taps in two steps, so that the cosines between them can be taken several at a time:
  // the LFO's next count phases, advancing it past them ...
  void sweepPhases(float* phases, int count) KESTRUNE_AUDIO_THREAD {
    float phase = phase_;
    for (int j = 0; j < count; ++j) {
      phases[j] = phase;
      phase = advancedPhase(phase, step_);
    }
    phase_ = phase;
  }
  // ... and, from the cosines of those phases (portableCos's, in place), the taps.
  void tapsFromCosines(float* values, int count) const KESTRUNE_AUDIO_THREAD {
    for (int j = 0; j < count; ++j)
      values[j] = (1.0f - values[j]) * 0.5f * span_ + minDelay_;
  }

  float step(float x, float tap) KESTRUNE_AUDIO_THREAD {
    float* const line = line_;
    float written = line[w_] * feedback_ + x;
    if (!std::isfinite(written)) {
      // Whatever got into the loop would circulate for good: start again from silence.
      std::fill_n(line, lineLength_, 0.0f);
      written = std::isfinite(x) ? x : 0.0f;
    }
    line[w_] = written;
    return read(x, tap);
  }

  // The swept tap, read after this sample's write, mixed with the dry input; the write position
  // moves on.
  float read(float x, float tap) KESTRUNE_AUDIO_THREAD {
    int32_t entry, after;
    float fraction;
    placeRead(tap + float(w_), entry, after, fraction);
    return readBetween(x, entry, after, fraction);
  }
  // Where a read at pos, a tap's distance past the write position, falls in the loop.
  void placeRead(float pos, int32_t& entry, int32_t& after,
                 float& fraction) const KESTRUNE_AUDIO_THREAD {
    if (pos >= loopF_) pos -= loopF_;
    if (!(pos >= 0.0f && pos < loopF_)) pos = 0.0f;
    entry = int32_t(pos);
    after = entry + 1 < loop_ ? entry + 1 : 0;
    fraction = pos - float(entry);
  }
  // The read between entry and after, fraction of the way, mixed with x; the write position
  // moves on.
  float readBetween(float x, int32_t entry, int32_t after, float fraction) KESTRUNE_AUDIO_THREAD {
    const float* const line = line_;
    const float y = line[entry] + (line[after] - line[entry]) * fraction;
    if (--w_ < 0) w_ = loop_ - 1;
    return y * wet_ + (1.0f - wet_) * x;
  }

  // Where the reads of the next count steps fall, from their taps, as read() works them out, a
  // register of steps at a time: the entry, the one after it and the fraction between ...
  void planReads(const float* taps, int count, int32_t* entry, int32_t* after,
                 float* fraction) const KESTRUNE_AUDIO_THREAD {
    alignas(16) float writeAt[kStretch];
    int32_t w = w_;
    for (int k = 0; k < count; ++k) {
      writeAt[k] = float(w);
      if (--w < 0) w = loop_ - 1;
    }
    const Float4 zero = Float4{} + 0.0f, loop = Float4{} + loopF_;
    int k = 0;
    for (; k + 4 <= count; k += 4) {
      Float4 tap, at;
      __builtin_memcpy(&tap, taps + k, sizeof tap);
      __builtin_memcpy(&at, writeAt + k, sizeof at);
      Float4 pos = tap + at;
      pos = pos >= loop ? pos - loop : pos;
      pos = ((pos >= zero) & (pos < loop)) ? pos : zero;
      const Int4 i = __builtin_convertvector(pos, Int4);
      const Int4 next = i + 1 < loop_ ? i + 1 : 0;
      const Float4 f = pos - __builtin_convertvector(i, Float4);
      __builtin_memcpy(entry + k, &i, sizeof i);
      __builtin_memcpy(after + k, &next, sizeof next);
      __builtin_memcpy(fraction + k, &f, sizeof f);
    }
    for (; k < count; ++k)
      placeRead(taps[k] + writeAt[k], entry[k], after[k], fraction[k]);
  }
  // ... and the step with its read so planned, without the guard against a non-finite loop, for
  // a run that checks afterwards that every value written was finite. What each write replaced
  // goes to replaced, so that undo can put the line back when the check fails.
  float stepPlanned(float x, int32_t entry, int32_t after, float fraction, float& replaced,
                    float& written) KESTRUNE_AUDIO_THREAD {
    float* const line = line_;
    replaced = line[w_];
    written = replaced * feedback_ + x;
    line[w_] = written;
    return readBetween(x, entry, after, fraction);
  }

  // Takes back the count unguarded steps since this run was copied from before, given what they
  // replaced: the line and the write position as they were.
  void undo(const ChorusRun& before, const float* replaced, int count) KESTRUNE_AUDIO_THREAD {
    int32_t w = w_;
    for (int k = count - 1; k >= 0; --k) {
      if (++w == loop_) w = 0;
      line_[w] = replaced[k];
    }
    w_ = before.w_;
  }

  // Moves the LFO and the write position on by count samples of silence through a silent line,
  // which stays as it is.
  void skipSilence(int count) KESTRUNE_AUDIO_THREAD {
    if (line_ == nullptr || count <= 0) return;
    float phase = phase_;
    for (int j = 0; j < count; ++j)
      phase = advancedPhase(phase, step_);
    phase_ = phase;
    w_ = int32_t(((int64_t(w_) - count) % loop_ + loop_) % loop_);
  }

  void store(Chorus& chorus) const KESTRUNE_AUDIO_THREAD {
    if (line_ == nullptr) return;
    chorus.lfoPhase = phase_;
    chorus.writeIndex = w_;
  }

  // Every entry the loop can read is exactly 0: silence in gives silence out.
  bool silent() const KESTRUNE_AUDIO_THREAD {
    return line_ == nullptr || std::all_of(line_, line_ + loop_, [](float v) { return v == 0.0f; });
  }

 private:
  float* line_ = nullptr;
  int32_t lineLength_ = 0;
  int32_t loop_ = 0;
  float span_ = 0.0f, minDelay_ = 0.0f, loopF_ = 0.0f;
  float feedback_ = 0.0f, wet_ = 0.0f, step_ = 0.0f;
  int32_t w_ = 0;
  float phase_ = 0.0f;
};

// Releases the delay line.
void chorusRelease(Chorus& chorus);
