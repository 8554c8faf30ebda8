// MIDI into the engine: starting, stealing and releasing the sixteen voices, the per-voice
// envelope adjustments for velocity, attack, sustain and pitch, the channel-gain and pitch-bend
// ramps, and the two controllers that write patch fields. Runs on the audio thread.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/envelope.h"
#include "engine/numeric.h"
#include "engine/synth_engine.h"

namespace {

constexpr int kVelocityPivot = 90;              // velocity at which the velocity factor is 1
constexpr float kVelocityAbove = 0.027027028f;  // 1/37: the span from the pivot to 127
constexpr float kVelocityPull = 0.0062992126f;  // 0.8/127: how far a soft note moves L1 to L2
constexpr float kRampRate = 20.0f;              // ramps take 1/20 s
// A voice stopped before its time (stolen, choked, silenced) fades out over this long rather than
// stopping dead, which would click.
constexpr int32_t kEndFadeUs = 3000;

// A velocity factor of 0 or below would make times infinite or negative; the factor keeps at
// least this much of the nominal time scale.
constexpr float kMinVelocityFactor = 0.01f;

int8_t pullLevel(int8_t l1, int8_t l2, int velocity) KESTRUNE_AUDIO_THREAD {
  return int8_t(truncToInt32(float(l1) - float(l1 - l2) * kVelocityPull * float(127 - velocity)));
}

int32_t scaleTime(int32_t time, float factor) KESTRUNE_AUDIO_THREAD {
  return truncToInt32(float(time) * factor);
}

// The voice released longest ago, or failing that the one held longest; the lower index on a
// tie. Null only when no voice can play.
Voice* voiceToSteal(Voice* voices) KESTRUNE_AUDIO_THREAD {
  Voice* chosen = nullptr;
  for (int v = 0; v < kVoiceCount; ++v) {
    Voice& voice = voices[v];
    if (voice.envCount != kEnvelopeCount || voice.state == VoiceIdle) continue;
    if (chosen == nullptr) {
      chosen = &voice;
      continue;
    }
    const bool releasedFirst = voice.state == VoiceReleased && chosen->state != VoiceReleased;
    const bool sameStateOlder =
        voice.state == chosen->state && voice.sampleCount > chosen->sampleCount;
    if (releasedFirst || sameStateOlder) chosen = &voice;
  }
  return chosen;
}

// A voice as a fresh engine has it: silent, its envelopes' last outputs at zero.
void idleVoice(Voice& voice) KESTRUNE_AUDIO_THREAD {
  voice.state = VoiceIdle;
  voice.note = 0;
  voice.velocity = 0;
  voice.releaseVelocity = 0;
  voice.phase = 0.0f;
  voice.sampleCount = 0;
  if (voice.envLast != nullptr) std::fill_n(voice.envLast, kEnvelopeCount, 0.0f);
}

void releaseVoice(Voice& voice, int velocity) KESTRUNE_AUDIO_THREAD {
  voice.state = VoiceReleased;
  voice.releaseVelocity = int8_t(velocity);
  voice.sampleCount = 0;
}

// Ends a voice within kEndFadeUs: its release, with the volume falling to nothing over that long
// from where it stands.
void fadeOut(Voice& voice) KESTRUNE_AUDIO_THREAD {
  fadeVolume(voice, kEndFadeUs);
  releaseVoice(voice, 0);
}

// The sound of a voice about to be stolen goes on in an idle tail, fading out, while the voice
// itself starts the new note; with every tail busy it stops dead, as it always did.
void fadeIntoTail(EngineState& state, const Voice& stolen) KESTRUNE_AUDIO_THREAD {
  if (stolen.envCount != kEnvelopeCount) return;
  for (int t = kVoiceCount; t < kVoiceSlots; ++t) {
    Voice& tail = state.voices[t];
    if (tail.state != VoiceIdle || tail.envCount != kEnvelopeCount) continue;
    // The tail keeps its own envelope records and takes the stolen voice's contents.
    EnvelopeState* const envStates = tail.envStates;
    float* const envLast = tail.envLast;
    std::copy_n(stolen.envStates, kEnvelopeCount, envStates);
    std::copy_n(stolen.envLast, kEnvelopeCount, envLast);
    tail = stolen;
    tail.envStates = envStates;
    tail.envLast = envLast;
    fadeOut(tail);
    return;
  }
}

}  // namespace

int8_t controllerFieldValue(int controller, int value) {
  switch (controller) {
    case kCcModLevel:
      return int8_t(int(float(value) * 0.7944882f));
    case kCcEnvAttack:
      return int8_t(int(float(value) * 1.4244094f - 80.0f));
    default:
      return 0;
  }
}

void SynthEngine::aimRamp(Ramp& ramp, float target) const {
  ramp.target = target;
  ramp.step = (target - ramp.current) * (kRampRate / sampleRate);
  // Without a usable rate there is no time to ramp over: jump.
  if (!std::isfinite(ramp.step)) {
    ramp.current = target;
    ramp.step = 0.0f;
  }
}

void SynthEngine::startVoice(Voice& voice, int note, int velocity) {
  EngineState& state = *engineState;
  const PatchRecord& patch = state.patch;
  voice.phase = 0.0f;

  const float timeFactor = float(patch.envAttack + 100) * 0.01f;
  const int t = velocity - kVelocityPivot;
  const float k = t > 0 ? kVelocityAbove : 1.0f / float(velocity);
  const float vf =
      std::max(float(patch.envVelocity) * 0.01f * (float(t) * k) + 1.0f, kMinVelocityFactor);
  const float sustainFactor = float(patch.envSustain) * 0.01f + 1.0f;

  EnvelopeSpec volume = patch.volumeEnv;
  volume.time[0] = scaleTime(volume.time[0], timeFactor);
  volume.time[1] = scaleTime(scaleTime(volume.time[1], 1.0f / vf), timeFactor);
  volume.time[2] = scaleTime(scaleTime(volume.time[2], 1.0f / vf), timeFactor);
  volume.time[3] = truncToInt32(sustainFactor * float(volume.time[3]));
  volume.level[1] = pullLevel(volume.level[1], volume.level[2], velocity);

  EnvelopeSpec pitch = patch.pitchEnv;
  pitch.time[0] = scaleTime(pitch.time[0], timeFactor);
  pitch.time[1] = scaleTime(scaleTime(pitch.time[1], vf), timeFactor);
  pitch.time[2] = scaleTime(scaleTime(pitch.time[2], vf), timeFactor);
  pitch.time[3] = truncToInt32(sustainFactor * float(pitch.time[3]));
  pitch.level[0] = patch.pitchStart;
  pitch.level[1] = patch.pitchAttack;
  pitch.level[3] = patch.pitchEnd;
  pitch.level[4] = int8_t(std::clamp(2 * int(patch.pitchEnd), -100, 100));

  EnvelopeSpec modulation = patch.modEnv;
  for (int i = 0; i < 3; ++i)
    modulation.time[i] = scaleTime(modulation.time[i], timeFactor);
  modulation.time[3] = truncToInt32(sustainFactor * float(modulation.time[3]));
  modulation.level[1] = pullLevel(modulation.level[1], modulation.level[2], velocity);

  startEnvelope(voice, volume, 0, state.curveTable, state.curveLength);
  startEnvelope(voice, pitch, 1, state.curveTable, state.curveLength);
  startEnvelope(voice, modulation, 2, state.curveTable, state.curveLength);

  voice.note = int8_t(note);
  voice.state = VoiceHeld;
  voice.velocity = int8_t(velocity);
  voice.sampleCount = 0;
}

int SynthEngine::midiEvent(int16_t status, int16_t data1, int16_t data2) {
  EngineState* state = engineState;
  if (state == nullptr) return 0;

  const bool noteOn = status == kNoteOn && data2 > 0;
  const bool noteOff = status == kNoteOff || (status == kNoteOn && data2 == 0);
  if ((noteOn || noteOff) && (data1 < 0 || data1 >= kMidiNoteCount || data2 < 0 || data2 > 127)) {
    return 0;  // not a note this engine can index
  }

  // A key the tuning leaves out plays nothing.
  if (noteOn && state->keysTuned && !(state->keyFrequency[data1] > 0.0)) return 0;
  if (noteOn) {
    // Idle voices carry note 0, so the scan also skips them for note 0: it never sounds.
    bool started = false;
    for (int v = 0; v < kVoiceCount; ++v) {
      Voice& voice = state->voices[v];
      if (voice.note == data1) {
        if (voice.state == VoiceHeld) releaseVoice(voice, data2);
        continue;
      }
      if (voice.state == VoiceIdle && voice.envCount == kEnvelopeCount) {
        startVoice(voice, data1, data2);
        started = true;
        break;
      }
    }
    // No key may be down with nothing sounding: with every voice busy, the note takes the one
    // least missed (a key struck again takes the voice the scan has just released).
    if (!started && data1 != 0) {
      if (Voice* stolen = voiceToSteal(state->voices)) {
        fadeIntoTail(*state, *stolen);
        startVoice(*stolen, data1, data2);
      }
    }
  } else if (noteOff) {
    for (Voice& voice : state->voices) {
      if (voice.state == VoiceHeld && voice.note == data1) releaseVoice(voice, data2);
    }
  } else if (status == kControlChange) {
    const int value = std::clamp(int(data2), 0, 127);
    switch (data1) {
      case kCcVolume:
      case kCcExpression:
        aimRamp(state->volumeRamp, channels[0].volume * channels[0].expression);
        break;
      // The two fields a controller writes, written whole as atomics, as the sound's patch is
      // published whole.
      case kCcModLevel:
        std::atomic_ref<int8_t>(state->patch.modLevel)
            .store(controllerFieldValue(kCcModLevel, value), std::memory_order_relaxed);
        patchGeneration.fetch_add(1);
        break;
      case kCcEnvAttack:
        std::atomic_ref<int8_t>(state->patch.envAttack)
            .store(controllerFieldValue(kCcEnvAttack, value), std::memory_order_relaxed);
        patchGeneration.fetch_add(1);
        break;
      default:
        break;
    }
  } else if (status == kPitchBend) {
    aimRamp(state->bendRamp, channels[0].bendRatio);
  }
  return 0;
}

void SynthEngine::clearSound() {
  for (MidiChannelState& channel : channels) {
    std::fill(std::begin(channel.noteVelocity), std::end(channel.noteVelocity), uint8_t(0));
    std::fill(std::begin(channel.sustained), std::end(channel.sustained), false);
    channel.sustainDown = false;
  }
  EngineState* state = engineState;
  if (state == nullptr) return;
  for (Voice& voice : state->voices)
    idleVoice(voice);
  for (Biquad* filter : {&state->highPass, &state->lowPass})
    filter->x1 = filter->x2 = filter->y1 = filter->y2 = 0.0f;
  Chorus& chorus = state->chorus;
  if (chorus.delayLine != nullptr) std::fill_n(chorus.delayLine, chorus.lineLength, 0.0f);
  chorus.writeIndex = 0;
  chorus.lfoPhase = 0.0f;
  for (Ramp* ramp : {&state->volumeRamp, &state->bendRamp}) {
    ramp->current = ramp->target;
    ramp->step = 0.0f;
  }
}

void SynthEngine::silenceNote(int channel, int key) {
  const bool everyKey = key < 0;
  if (!everyKey && key >= kMidiNoteCount) return;
  for (int c = 0; c < kMidiChannelCount; ++c) {
    if (channel >= 0 && c != channel) continue;
    MidiChannelState& held = channels[c];
    for (int k = everyKey ? 0 : key; k <= (everyKey ? kMidiNoteCount - 1 : key); ++k) {
      held.noteVelocity[k] = 0;
      held.sustained[k] = false;
    }
  }
  EngineState* state = engineState;
  if (state == nullptr) return;
  // Voices do not keep their channel: a key's voices are every channel's, as a release finds them.
  for (Voice& voice : state->voices) {
    if (voice.state == VoiceIdle || (!everyKey && voice.note != key)) continue;
    fadeOut(voice);
  }
}
