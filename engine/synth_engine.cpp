// Engine construction, sample-rate setup and teardown: the state block, the per-rate tables and
// the work buffers. Everything the audio path reads is sized here, never on the audio thread.
#include "engine/synth_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/biquad.h"
#include "engine/chorus.h"
#include "engine/envelope.h"
#include "engine/portable_math.h"
#include "engine/shaper.h"
#include "engine/voice_lanes.h"
#include "engine/wave_builder.h"

namespace {

// Frequency of each MIDI note in Hz, shared by every engine of the process.
float noteFrequency[kMidiNoteCount];

// Every engine writes the same values; doing it once keeps instances created on different
// threads from racing on the shared table.
void fillNoteFrequencies() {
  static const bool filled = [] {
    for (int n = 0; n < kMidiNoteCount; ++n) {
      noteFrequency[n] = 440.0f * portableExp2(float(n - 69) * 0.083333336f);
    }
    return true;
  }();
  (void)filled;
}

constexpr int32_t kEditorWidth = 544;
constexpr int32_t kEditorHeight = 316;
constexpr float kFilterQ = 0.9f;

// Above this a rate is no audio rate a host can mean; like 0, it silences the engine rather
// than sizing tables from it.
constexpr float kMaxSampleRate = 1536000.0f;

// Replaces a buffer by one of n floats, releasing the old one only once the new one exists. On
// failure the buffer is absent and the answer false.
bool replaceBuffer(float*& buffer, int32_t n) {
  float* fresh = new (std::nothrow) float[n]();
  delete[] buffer;
  buffer = fresh;
  return fresh != nullptr;
}

}  // namespace

SynthEngine::SynthEngine(float rate, int32_t blockSize)
    : hostStrings(kHostStrings), sampleRate(rate), maxBlockSize(blockSize) {
  EngineState* state = new (std::nothrow) EngineState{};
  if (state == nullptr) return;  // every operation checks engineState and stays silent
  state->shaperLength = kShaperStartLength;
  state->shaperDrive = 1.0f;
  state->renderPath = fastestRenderPath();
  chorusConstruct(state->chorus);
  engineState = state;

  editorWidth = kEditorWidth;
  editorHeight = kEditorHeight;
  editorScale = 1.0f;

  state->volumeRamp = {1.0f, 1.0f, 0.0f};
  state->bendRamp = {1.0f, 1.0f, 0.0f};
  state->bankState = BankFresh;

  fillNoteFrequencies();
  for (int n = 0; n < kMidiNoteCount; ++n)
    state->keyFrequency[n] = double(noteFrequency[n]);
  state->keysTuned = false;
  std::memcpy(state->bank, kBuiltinBank, sizeof(state->bank));

  for (Voice& voice : state->voices) {
    if (sampleRate != 0.0f) voice.usPerSample = 1000000.0f / sampleRate;
    voice.state = VoiceIdle;
    voice.velocity = 0;
    voice.sampleCount = 0;
    delete[] voice.envStates;
    delete[] voice.envLast;
    voice.envStates = new (std::nothrow) EnvelopeState[kEnvelopeCount]();
    voice.envLast = new (std::nothrow) float[kEnvelopeCount]();
    voice.envCount = (voice.envStates && voice.envLast) ? kEnvelopeCount : 0;
    voice.envOut = state->blockBuffer;
  }

  state->patch.wave.cycles = 1;
  state->patch.wave.mix = 1.0f;
  setSampleRate(sampleRate, maxBlockSize);

  state->highPass.filterType = FilterHighPass;
  state->highPass.q = kFilterQ;
  state->lowPass.filterType = FilterLowPass;
  state->lowPass.q = kFilterQ;

  state->shaperTable = new (std::nothrow) float[kShaperLength];
  if (state->shaperTable != nullptr) {
    buildShaperTable(state->shaperTable, kShaperLength);
    state->shaperLength = kShaperLength;
  }

  state->patch = state->bank[0];
  setProgram(0);
}

void SynthEngine::setSampleRate(float rate, int32_t blockSize) {
  // A rate that is not a positive, finite audio rate is handled like 0: the tables keep what
  // they hold, their lengths become 0 and the renderer writes silence.
  if (!(rate > 0.0f && rate <= kMaxSampleRate)) rate = 0.0f;
  sampleRate = rate;
  inverseSampleRate = rate > 0.0f ? 1.0f / rate : 0.0f;

  EngineState* state = engineState;
  if (state == nullptr) return;

  const int32_t tableLength = int32_t(rate * 0.01f);

  bool tablesReady = state->wavetableLength > 0;
  if (tableLength != 0) {
    tablesReady = replaceBuffer(state->mainTable, tableLength + kTableGuard) &&
                  replaceBuffer(state->modTable, tableLength + kTableGuard) &&
                  replaceBuffer(state->waveScratch, tableLength + kMaxWaveCycles);
    state->wavetableLength = tablesReady ? tableLength : 0;
    state->waveScratchLength = tablesReady ? tableLength + kMaxWaveCycles : 0;
  }

  if (blockSize > 0) {
    // A block size of millions, which no host means, would otherwise claim gigabytes here.
    const int32_t frames = std::min(blockSize, kLongestWorkBlock);
    bool buffersReady = true;
    for (float*& buffer : state->blockBuffer) {
      buffersReady = replaceBuffer(buffer, frames) && buffersReady;
    }
    state->blockLength = buffersReady ? frames : 0;
  }

  if (rate != 0.0f) {
    for (Voice& voice : state->voices)
      voice.usPerSample = 1000000.0f / rate;
  }
  state->tableLength = tablesReady ? tableLength : 0;
  stepKeys();

  const int32_t curveLength = int32_t(rate * 0.05f);
  bool curveReady = state->curveTable != nullptr;
  if (curveLength != 0) {
    curveReady = replaceBuffer(state->curveTable, curveLength);
    if (curveReady) buildCurveTable(state->curveTable, curveLength);
  }
  state->curveLength = curveReady ? curveLength : 0;

  // Sounding voices keep their envelopes across a rate change; they must follow the new curve
  // rather than read the one just released.
  for (Voice& voice : state->voices) {
    for (int e = 0; e < voice.envCount; ++e) {
      voice.envStates[e].curve = state->curveTable;
      voice.envStates[e].curveLength = state->curveLength;
    }
  }

  state->traceData.samples = state->mainTable;
  state->traceData.count = state->tableLength;

  chorusPrepareLine(state->chorus, rate);
  setProgram(-1);
}

double SynthEngine::standardKeyFrequency(int key) {
  fillNoteFrequencies();
  return key >= 0 && key < kMidiNoteCount ? double(noteFrequency[key]) : 0.0;
}

void SynthEngine::tuneKeys(const double* frequencies) {
  EngineState* state = engineState;
  if (state == nullptr) return;
  state->keysTuned = frequencies != nullptr;
  for (int n = 0; n < kMidiNoteCount; ++n)
    state->keyFrequency[n] = frequencies != nullptr ? frequencies[n] : double(noteFrequency[n]);
  stepKeys();
}

void SynthEngine::stepKeys() {
  EngineState* state = engineState;
  const int32_t tableLength = int32_t(sampleRate * 0.01f);
  for (int n = 0; n < kMidiNoteCount; ++n) {
    // From the exact period, not one rounded to whole samples (which put high notes up to a
    // quarter tone out); worked out in double and rounded once, so every build plays the same.
    state->noteStep[n] =
        sampleRate > 0.0f ? float(double(tableLength) * state->keyFrequency[n] / double(sampleRate))
                          : 0.0f;
  }
}

void SynthEngine::shutdown() {
  releaseState(engineState);
  engineState = nullptr;
}

EngineState* SynthEngine::detachState() {
  EngineState* state = engineState;
  engineState = nullptr;
  return state;
}

void SynthEngine::exchangeState(EngineState*& state, float& rate, int32_t& blockSize) {
  std::swap(engineState, state);
  std::swap(sampleRate, rate);
  std::swap(maxBlockSize, blockSize);
  inverseSampleRate = sampleRate > 0.0f ? 1.0f / sampleRate : 0.0f;
}

void SynthEngine::releaseState(EngineState* state) {
  if (state == nullptr) return;
  delete[] state->mainTable;
  delete[] state->modTable;
  for (float* buffer : state->blockBuffer)
    delete[] buffer;
  delete[] state->curveTable;
  chorusRelease(state->chorus);
  for (int v = kVoiceSlots - 1; v >= 0; --v) {
    delete[] state->voices[v].envStates;
    delete[] state->voices[v].envLast;
  }
  delete[] state->shaperTable;
  delete[] state->waveScratch;
  delete state;
}
