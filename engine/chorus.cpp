// The chorus: its delay line (allocated off the audio path, with the rate), the lengths derived
// from a patch (on any thread) and the per-sample pass (audio thread: no allocation, no locks).
#include "engine/chorus.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/numeric.h"

namespace {

constexpr float kLineSeconds = 0.02f;     // delay line length
constexpr float kDelayUnit = 0.002f;      // seconds per unit of depth and base delay
constexpr float kMaxTotalDelay = 10.0f;   // in those units: the whole line
constexpr float kConstructedRate = 5.0f;  // Hz
constexpr float kConstructedBaseDelay = 0.02f;
constexpr float kConstructedDepth = 0.5f;
constexpr float kConstructedWet = 0.5f;
constexpr float kConstructedFeedback = 0.1f;

void switchOff(Chorus& chorus) {
  chorus.activeRate = 0.0f;
}

}  // namespace

void chorusConstruct(Chorus& chorus) {
  chorus.delayLine = nullptr;
  chorus.lineLength = 0;
  chorus.lfoPhase = 0.0f;
  chorus.lfoStep = 0.0f;
  chorus.activeRate = 1.0f;
  chorus.loopLength = 0;
  chorus.minDelay = 0;
  chorus.writeIndex = 0;
  chorus.rate = kConstructedRate;
  chorus.baseDelay = kConstructedBaseDelay;
  chorus.depth = kConstructedDepth;
  chorus.wet = kConstructedWet;
  chorus.feedback = kConstructedFeedback;
}

void chorusPrepareLine(Chorus& chorus, float sampleRate) {
  if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) return;
  const int32_t length = truncToInt32(sampleRate * kLineSeconds);
  if (chorus.delayLine != nullptr && length == chorus.lineLength) return;
  float* line = length > 0 ? new (std::nothrow) float[size_t(length)]() : nullptr;
  if (line == nullptr) return;
  delete[] chorus.delayLine;
  chorus.delayLine = line;
  chorus.lineLength = length;
}

void chorusSetup(Chorus& chorus, float sampleRate) {
  if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || !(chorus.baseDelay > 0.0f) ||
      !std::isfinite(chorus.baseDelay) || !(chorus.depth > 0.0f) || !std::isfinite(chorus.depth)) {
    switchOff(chorus);
    return;
  }
  float total = chorus.depth + chorus.baseDelay;
  if (total > kMaxTotalDelay) total = kMaxTotalDelay;
  if (!(chorus.feedback >= -1.0f)) {
    chorus.feedback = -1.0f;
  } else if (chorus.feedback > 1.0f) {
    chorus.feedback = 1.0f;
  }

  // A new rate needs a silent line, but only a new length needs a new one: switching the
  // chorus back on after depth 0 clears the line it already has.
  if (sampleRate != chorus.activeRate || chorus.delayLine == nullptr) {
    if (chorus.delayLine == nullptr ||
        truncToInt32(sampleRate * kLineSeconds) != chorus.lineLength) {
      switchOff(chorus);
      return;
    }
    std::fill_n(chorus.delayLine, chorus.lineLength, 0.0f);
    chorus.activeRate = sampleRate;
  }

  chorus.minDelay = truncToInt32(sampleRate * chorus.baseDelay * kDelayUnit);
  chorus.loopLength = truncToInt32(total * sampleRate * kDelayUnit);
  // Rounding must not let the loop outgrow the line, nor the shortest delay the loop.
  chorus.loopLength = std::min(chorus.loopLength, chorus.lineLength);
  chorus.minDelay = std::min(chorus.minDelay, chorus.loopLength);

  // A step of a whole turn or more is the same LFO as its remainder; reducing it keeps the
  // phase inside one turn however fast a patch asks it to run.
  const double step = double(chorus.rate) * kTwoPi / double(sampleRate);
  chorus.lfoStep = std::isfinite(step) ? float(std::fmod(step, kTwoPi)) : 0.0f;

  if (!(chorus.lfoPhase >= 0.0f) || double(chorus.lfoPhase) >= kTwoPi) chorus.lfoPhase = 0.0f;
  if (chorus.writeIndex >= chorus.loopLength || chorus.writeIndex < 0) chorus.writeIndex = 0;

  // At very low rates with a tiny depth the loop has no sample at all: nothing to play.
  if (chorus.loopLength < 1) switchOff(chorus);
}

void chorusProcess(Chorus& chorus, float* buffer, int count) {
  if (buffer == nullptr || count <= 0) return;
  ChorusRun run(chorus);
  if (!run.active()) return;
  for (int j = 0; j < count; ++j) {
    float tap;
    run.sweep(&tap, 1);
    buffer[j] = run.step(buffer[j], tap);
  }
  run.store(chorus);
}

void chorusRelease(Chorus& chorus) {
  delete[] chorus.delayLine;
  chorus.delayLine = nullptr;
  chorus.lineLength = 0;
  chorus.activeRate = 0.0f;
}
