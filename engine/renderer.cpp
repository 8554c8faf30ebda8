// One sub-block of audio: the gain and bend ramps, every active voice read from the main table
// with its position bent by the modulation table, the mono sum through high-pass, chorus,
// low-pass and shaper, then panned to the two outputs. Audio thread: no allocation, no locks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/biquad.h"
#include "engine/chorus.h"
#include "engine/envelope.h"
#include "engine/shaper.h"
#include "engine/synth_engine.h"
#include "engine/voice_arithmetic.h"
#include "engine/voice_lanes.h"

namespace {

inline float readTable(const float* table, int n, float x) KESTRUNE_AUDIO_THREAD {
  const int i = int(x);
  const int next = i + 1 == n ? 0 : i + 1;
  return table[i] + (table[next] - table[i]) * (x - float(i));
}

inline void advanceRamp(Ramp& ramp) KESTRUNE_AUDIO_THREAD {
  if (ramp.step == 0.0f) return;
  ramp.current += ramp.step;
  if ((ramp.step > 0.0f && ramp.current >= ramp.target) ||
      (ramp.step < 0.0f && ramp.current <= ramp.target)) {
    ramp.current = ramp.target;
    ramp.step = 0.0f;
  }
}

// The straightforward loop, one voice after another and one sample after another: the
// reference every faster path (engine/voice_lanes.h) is checked against.
void renderVoicesReference(EngineState& state, float* left, const float* gain, const float* bend,
                           int32_t count) KESTRUNE_AUDIO_THREAD {
  const int n = state.tableLength;
  const float length = float(n);
  const float* const mainTable = state.mainTable;
  const float* const modTable = state.modTable;
  const float modDepth = float(state.patch.modLevel) * 0.01f;
  const float patchGain = float(state.patch.gain);
  const float* const volumeEnv = state.blockBuffer[kBufferVolumeEnv];
  const float* const pitchEnv = state.blockBuffer[kBufferPitchEnv];
  const float* const modEnv = state.blockBuffer[kBufferModEnv];

  for (Voice& voice : state.voices) {
    if (voice.state == VoiceIdle) continue;
    runEnvelopes(voice, count);
    const float step = state.noteStep[voice.note & 0x7F];
    const float velocity = float(voice.velocity);
    bool endedHere = false;
    for (int32_t j = 0; j < count; ++j) {
      float p = voice.phase;
      if (!std::isfinite(p)) p = voice.phase = 0.0f;
      const float b = wrapPosition(p, length);
      const float mod = readTable(modTable, n, b);
      const float a = wrapPosition((mod * modDepth * modEnv[j] + 1.0f) * p, length);
      const float s = readTable(mainTable, n, a);
      left[j] += s * volumeEnv[j] * (velocity * (patchGain * gain[j] * kVelocityGainScale));
      voice.phase += step * bend[j] * (pitchEnv[j] + 1.0f);
      if (voice.phase >= length) voice.phase -= length;
      if (voice.state == VoiceReleased && volumeEnv[j] == 0.0f) {
        voice.state = VoiceIdle;
        voice.note = 0;
        voice.releaseVelocity = 0;
        voice.sampleCount = 0;
        endedHere = true;
      }
    }
    if (!endedHere) voice.sampleCount += uint32_t(count);
  }
}

// Pans the mono bus to the two outputs. Whatever a patch holds, the host never receives a sample
// that is not a number.
inline void panSample(float v, const MidiChannelState& channel, float& left,
                      float& right) KESTRUNE_AUDIO_THREAD {
  const float r = v * channel.rightGain;
  const float l = v * channel.leftGain;
  right = std::isfinite(r) ? r : 0.0f;
  left = std::isfinite(l) ? l : 0.0f;
}

// The effects chain one stage after another over the whole sub-block: the reference.
void runEffectsReference(EngineState& state, const MidiChannelState& channel, float* left,
                         float* right, int32_t count) KESTRUNE_AUDIO_THREAD {
  biquadProcess(state.highPass, left, count);
  if (state.chorus.activeRate != 0.0f) chorusProcess(state.chorus, left, count);
  biquadProcess(state.lowPass, left, count);
  shapeBlock(state.shaperTable, state.shaperLength, state.shaperDrive, left, count);
  for (int32_t j = 0; j < count; ++j)
    panSample(left[j], channel, left[j], right[j]);
}

// The filters and the chorus through a stretch of samples in place without their guards, each
// stage's recursion the only chain from one sample to the next: true when no guard would have
// acted, so that the samples are the guarded steps' own. Otherwise every stage and the samples
// are put back as they were, and false.
bool runEffectsUnguarded(BiquadRun& highPass, ChorusRun& chorus, BiquadRun& lowPass, bool chorusing,
                         const float* taps, float* x, int32_t stretch) KESTRUNE_AUDIO_THREAD {
  if (!highPass.historyAboveFlush() || !lowPass.historyAboveFlush()) return false;
  // Copies, so that the loop keeps them in registers and a failed run leaves the stages alone.
  BiquadRun hp = highPass, lp = lowPass;
  ChorusRun ch = chorus;
  float dry[kStretch], filtered[kStretch], replaced[kStretch], written[kStretch];
  std::copy_n(x, stretch, dry);
  if (chorusing) {
    int32_t entry[kStretch], after[kStretch];
    float fraction[kStretch];
    ch.planReads(taps, stretch, entry, after, fraction);
    for (int32_t k = 0; k < stretch; ++k) {
      filtered[k] = hp.stepUnguarded(x[k]);
      x[k] = lp.stepUnguarded(
          ch.stepPlanned(filtered[k], entry[k], after[k], fraction[k], replaced[k], written[k]));
    }
  } else {
    for (int32_t k = 0; k < stretch; ++k) {
      filtered[k] = hp.stepUnguarded(x[k]);
      x[k] = lp.stepUnguarded(filtered[k]);
    }
  }
  int outside = 0;
  if (chorusing) {
    for (int32_t k = 0; k < stretch; ++k)
      outside |= int(!(std::fabs(written[k]) <= std::numeric_limits<float>::max()));
  }
  if (outside == 0 && outputsUnguardable(filtered, stretch) && outputsUnguardable(x, stretch)) {
    highPass = hp;
    lowPass = lp;
    chorus = ch;
    return true;
  }
  if (chorusing) ch.undo(chorus, replaced, stretch);
  std::copy_n(dry, stretch, x);
  return false;
}

// The same chain with the three recursive stages applied to a sample before the next sample:
// their recursions then run side by side instead of one after another, for the same samples.
// Silence into a chain whose filters and delay line are all zeros is passed over, bar the LFO.
// Every stage is a local value, so that the loop keeps them in registers.
void runEffects(EngineState& state, const MidiChannelState& channel, float* left, float* right,
                int32_t count, bool voicesSounded) KESTRUNE_AUDIO_THREAD {
  BiquadRun highPass(state.highPass);
  BiquadRun lowPass(state.lowPass);
  ChorusRun chorus(state.chorus);
  const bool shaping = state.shaperLength >= 2;
  const ShaperRun shaper(state.shaperTable, shaping ? state.shaperLength : 2, state.shaperDrive);

  if (!voicesSounded && biquadAtRest(state.highPass) && biquadAtRest(state.lowPass) &&
      chorus.silent()) {
    float l, r;
    panSample(shaping ? shaper.step(0.0f) : 0.0f, channel, l, r);
    std::fill_n(left, count, l);
    std::fill_n(right, count, r);
    chorus.skipSilence(count);
    chorus.store(state.chorus);
    return;
  }

  const bool chorusing = chorus.active();
  float taps[kStretch];
  for (int32_t first = 0; first < count; first += kStretch) {
    const int32_t stretch = std::min(kStretch, count - first);
    float* const x = left + first;
    if (chorusing) {
      chorus.sweepPhases(taps, stretch);
      sweepCosines(state.renderPath, taps, stretch);
      chorus.tapsFromCosines(taps, stretch);
    }
    if (!runEffectsUnguarded(highPass, chorus, lowPass, chorusing, taps, x, stretch)) {
      for (int32_t k = 0; k < stretch; ++k) {
        const float filtered = highPass.step(x[k]);
        x[k] = lowPass.step(chorusing ? chorus.step(filtered, taps[k]) : filtered);
      }
    }
  }
  highPass.store(state.highPass);
  lowPass.store(state.lowPass);
  chorus.store(state.chorus);
  // The shaper and the pan recur on nothing: a pass of their own each.
  if (shaping) {
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
      Float4 x;
      std::memcpy(&x, left + j, sizeof x);
      x = shaper.step4(x);
      std::memcpy(left + j, &x, sizeof x);
    }
    for (; j < count; ++j)
      left[j] = shaper.step(left[j]);
  }
  for (int32_t j = 0; j < count; ++j)
    panSample(left[j], channel, left[j], right[j]);
}

}  // namespace

int SynthEngine::render(float** outputs, int32_t count) {
  if (count <= 0 || outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) {
    return 0;
  }
  float* left = outputs[0];
  float* right = outputs[1];

  EngineState* state = engineState;
  const bool playable = state != nullptr && state->tableLength > 0 && state->blockLength > 0 &&
                        state->shaperTable != nullptr;
  if (!playable) {
    std::memset(left, 0, sizeof(float) * size_t(count));
    std::memset(right, 0, sizeof(float) * size_t(count));
    return 0;
  }

  // The work buffers hold blockLength frames; a longer request is rendered in pieces.
  for (int32_t done = 0; done < count;) {
    const int32_t length = std::min(count - done, state->blockLength);
    renderPiece(left + done, right + done, length);
    done += length;
  }
  return 0;
}

void SynthEngine::renderPiece(float* left, float* right, int32_t count) {
  EngineState& state = *engineState;
  float* const gain = state.blockBuffer[kBufferGain];
  float* const bend = state.blockBuffer[kBufferBend];
  if (state.volumeRamp.step == 0.0f && state.bendRamp.step == 0.0f) {
    std::fill_n(gain, count, state.volumeRamp.current);
    std::fill_n(bend, count, state.bendRamp.current);
  } else {
    for (int32_t j = 0; j < count; ++j) {
      advanceRamp(state.volumeRamp);
      advanceRamp(state.bendRamp);
      gain[j] = state.volumeRamp.current;
      bend[j] = state.bendRamp.current;
    }
  }

  bool sounding = false;
  for (const Voice& voice : state.voices)
    sounding = sounding || voice.state != VoiceIdle;

  std::memset(left, 0, sizeof(float) * size_t(count));
  if (state.renderPath == RenderPath::Reference ||
      !renderVoices(state.renderPath, state, left, gain, bend, count)) {
    renderVoicesReference(state, left, gain, bend, count);
  }
  if (state.renderPath == RenderPath::Reference) {
    runEffectsReference(state, channels[0], left, right, count);
  } else {
    runEffects(state, channels[0], left, right, count, sounding);
  }
}
