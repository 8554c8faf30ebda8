// The engine's one heap block: voices, filters, chorus, current patch, bank, tables, work buffers
// and the editor's control records. Plain data; the operations on it belong to SynthEngine.
#pragma once

#include <cstdint>

#include "engine/control_node.h"
#include "engine/midi_channel.h"
#include "engine/patch_record.h"

constexpr int kVoiceCount = 16;
// A stolen voice's sound fades out in one of these while its voice starts the new note at once;
// they follow the playing voices in the voice array, and no note is started in them.
constexpr int kTailVoices = 4;
constexpr int kVoiceSlots = kVoiceCount + kTailVoices;
constexpr int kProgramCount = 96;
constexpr int kParameterCount = 24;
constexpr int kBlockBufferCount = 5;  // volume, pitch and modulation envelopes, gain, bend
// The work buffers never hold more frames than this, whatever block size a host announces; the
// renderer plays longer requests in pieces, sample for sample the same.
constexpr int32_t kLongestWorkBlock = 8192;
// The fast paths work a sub-block out this many samples at a time (envelopes, chorus taps), into
// buffers on the stack.
constexpr int32_t kStretch = 128;

// Block buffers by use.
constexpr int kBufferVolumeEnv = 0;
constexpr int kBufferPitchEnv = 1;
constexpr int kBufferModEnv = 2;
constexpr int kBufferGain = 3;
constexpr int kBufferBend = 4;

// The wavetables hold one entry past their length, a copy of the first, so that reading the
// pair at the last entry needs no wrap-around test.
constexpr int32_t kTableGuard = 1;

enum VoiceState : uint8_t { VoiceIdle = 0, VoiceHeld = 1, VoiceReleased = 2 };

struct EnvelopeState {
  float keyScaleUp;
  float keyScaleDown;
  float level[kEnvelopeStages];
  int32_t segmentEnd[4];  // cumulative microseconds
  int32_t releaseTime;    // microseconds
  float segmentRate[kEnvelopeStages];
  const float* curve;
  int32_t curveLength;
  int8_t keyCenter;
};

struct Voice {
  EnvelopeState* envStates;  // owned, kEnvelopeCount entries
  int8_t envCount;
  float usPerSample;
  uint8_t state;
  int8_t note;
  int8_t velocity;
  int8_t releaseVelocity;
  float** envOut;  // the engine's block buffers 0..2
  float* envLast;  // owned, kEnvelopeCount entries
  float phase;
  uint32_t sampleCount;
};

enum FilterType : int8_t { FilterHighPass = 1, FilterLowPass = 3 };

struct Biquad {
  float b0, b1, b2, a1, a2;
  float x1, x2, y1, y2;
  int8_t filterType;
  float cutoff;
  float q;
};

struct Chorus {
  float* delayLine;  // owned
  float lfoPhase;
  float lfoStep;
  float activeRate;  // 0: off
  int32_t loopLength;
  int32_t minDelay;
  int32_t writeIndex;  // moves downward
  float rate;
  float baseDelay;
  float depth;
  float wet;
  float feedback;
  int32_t lineLength;  // entries behind delayLine
};

struct Ramp {
  float current;
  float target;
  float step;  // per sample; 0 when at rest
};

enum RebuildGroup : int {
  RebuildMainWave = 1,
  RebuildModWave = 2,
  RebuildFilters = 4,
  RebuildChorus = 8,
  RebuildEnvelope = 16,
};
constexpr int kRebuildAll =
    RebuildMainWave | RebuildModWave | RebuildFilters | RebuildChorus | RebuildEnvelope;

// bankState: the start-up selection has not yet run, has run without copying, or a selection
// has copied a bank record.
// How the voices of a sub-block are computed (engine/voice_lanes.h): every path gives the
// reference's samples bit for bit, the chorus sweep included.
enum class RenderPath : uint8_t {
  Reference = 0,  // the renderer's own per-sample loop, one voice after another
  Scalar = 1,     // one voice at a time, each envelope segment chosen once per stretch
  Sse2 = 2,       // four voices to a register
  Avx2 = 3,       // eight voices to a register
};

enum BankState : uint8_t { BankFresh = 0, BankStarted = 1, BankSelected = 2 };

struct EngineState {
  int32_t shaperLength;
  float* shaperTable;
  float shaperDrive;
  Voice voices[kVoiceSlots];  // the playing voices, then the tails
  Biquad highPass;
  Biquad lowPass;
  Chorus chorus;
  PatchRecord patch;
  PatchRecord bank[kProgramCount];
  Ramp volumeRamp;
  Ramp bendRamp;
  float* mainTable;  // tableLength entries and the guard
  float* modTable;   // the same
  float* blockBuffer[kBlockBufferCount];
  float* curveTable;
  float noteStep[kMidiNoteCount];
  // The frequency each key plays under a tuning of the instance's, 0 for a key it leaves silent;
  // without one (keysTuned false) the twelve equal steps from A4 = 440 Hz.
  double keyFrequency[kMidiNoteCount];
  bool keysTuned;
  int32_t tableLength;
  int32_t curveLength;
  uint8_t bankState;

  // Editor working area.
  char envelopeCaption[kEnvelopeCaptionBytes];
  ControlNode paramControls[kParameterCount];
  ControlNode paramCaptions[kParameterCount];
  ControlNode extraControls[kExtraControlCount];
  TraceData traceData;

  // Sizes behind the pointers above, so that nothing reads past a buffer that an allocation
  // failure or a refused rate left short.
  int32_t blockLength;      // frames in each block buffer
  int32_t wavetableLength;  // entries behind mainTable and modTable
  float* waveScratch;       // one cycle of the wave builder, sized with the wavetables
  int32_t waveScratchLength;
  RenderPath renderPath;  // the fastest the processor runs, unless a test chooses another
};
