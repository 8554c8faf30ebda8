// The 240-byte sound record: one layout for the current patch, every bank entry, the host's
// state chunk and the user's patch files. Synthesis reads it in place; there is no decoded form.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPatchBytes = 240;
constexpr int kChunkTagBytes = 32;
constexpr int kPatchNameBytes = 24;
constexpr int kEnvNameBytes = 16;
constexpr int kWaveParamCount = 7;
constexpr int kEnvelopeStages = 5;
constexpr int kEnvelopeCount = 3;  // volume, pitch, modulation

// Wave types that produce a table; 0 and 6..10 generate nothing.
enum WaveType : int8_t {
  WaveNone = 0,
  WaveSin = 1,
  WaveRect = 2,
  WaveRect2 = 3,
  WaveSinN = 4,
  WaveSinX = 5,
};
constexpr int kWaveTypeMax = 10;

struct WaveRecipe {
  int8_t type;
  int8_t cycles;  // magnitude used, 0 counts as 1, at most 30
  uint8_t padding[2];
  float mix;  // gain with which each generated cycle is added
  float param[kWaveParamCount];
};

struct EnvelopeSpec {
  int8_t keyCenter;
  int8_t keyFollow;               // -128 reads as -100
  int8_t level[kEnvelopeStages];  // percent
  uint8_t padding;
  int32_t time[kEnvelopeStages];  // milliseconds; T0..T3 held segments, T4 release
};

struct PatchRecord {
  int32_t chunkZero;
  char chunkTag[kChunkTagBytes];
  int32_t chunkSize;
  int32_t chunkSizeCheck;
  char patchName[kPatchNameBytes];
  uint8_t gain;
  int8_t window;
  int8_t modLevel;
  int8_t modTimes;
  float modX;
  float modY;
  float hpfCutoff;
  float lpfCutoff;
  float chorusFreq;
  float chorusDepth;
  int8_t envVelocity;
  int8_t envAttack;
  int8_t envSustain;
  int8_t envSet;
  int8_t pitchStart;
  int8_t pitchAttack;
  int8_t pitchEnd;
  uint8_t padding;
  WaveRecipe wave;
  char envName[kEnvNameBytes];
  EnvelopeSpec volumeEnv;
  EnvelopeSpec pitchEnv;
  EnvelopeSpec modEnv;
};

static_assert(sizeof(WaveRecipe) == 36, "the wave recipe is 36 bytes inside a patch");
static_assert(sizeof(EnvelopeSpec) == 28, "an envelope is 28 bytes inside a patch");
static_assert(sizeof(PatchRecord) == kPatchBytes, "a patch is 240 bytes on disk and in chunks");
static_assert(offsetof(PatchRecord, patchName) == 44, "stored patch files depend on this layout");
static_assert(offsetof(PatchRecord, modX) == 72, "stored patch files depend on this layout");
static_assert(offsetof(PatchRecord, envVelocity) == 96, "stored patch files depend on this layout");
static_assert(offsetof(PatchRecord, wave) == 104, "stored patch files depend on this layout");
static_assert(offsetof(PatchRecord, envName) == 140, "stored patch files depend on this layout");
static_assert(offsetof(PatchRecord, volumeEnv) == 156, "stored patch files depend on this layout");
static_assert(offsetof(PatchRecord, pitchEnv) == 184, "stored patch files depend on this layout");
static_assert(offsetof(PatchRecord, modEnv) == 212, "stored patch files depend on this layout");

// The envelope set (name and three envelopes) is always copied as one block.
constexpr size_t kEnvelopeSetOffset = offsetof(PatchRecord, envName);
constexpr size_t kEnvelopeSetBytes = kPatchBytes - kEnvelopeSetOffset;
static_assert(kEnvelopeSetBytes == 100, "an envelope set is the last 100 bytes of a patch");
