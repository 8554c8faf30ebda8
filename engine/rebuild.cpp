// Regenerates what derives from the current patch, one group at a time: the two wavetables, the
// filter coefficients, the chorus and the envelope set's pitch values. Runs off the audio path.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/biquad.h"
#include "engine/chorus.h"
#include "engine/synth_engine.h"
#include "engine/wave_builder.h"

namespace {

constexpr int kModWindowPercent = 35;
constexpr int kWaveViewControl = 7;        // extraControls: the wave display
constexpr int kEnvelopeHeaderControl = 4;  // extraControls: the envelope group header
constexpr int kEnvelopeSetParam = 17;
constexpr int kWaveTypeParam = 8;
constexpr int kFirstWaveParam = 10;
constexpr int kPitchStartParam = 20;
constexpr int kPitchAttackParam = 21;
constexpr int kPitchEndParam = 22;

struct KnobColours {
  uint32_t face;
  uint32_t ink;
};
constexpr KnobColours kParamColoursLow = {0x5555FF, 0x080855};   // Param.1 .. Param.3
constexpr KnobColours kParamColoursMid = {0xAAAA55, 0x084408};   // Param.4
constexpr KnobColours kParamColoursHigh = {0xFF5555, 0x550808};  // Param.5 .. Param.7
constexpr KnobColours kParamColoursUnused = {0xBBBBBB, 0x333333};

// How many of the seven shape values each wave type reads.
int paramsInUse(int type) {
  switch (type) {
    case WaveSin:
    case WaveSinX:
      return 2;
    case WaveSinN:
      return 3;
    case WaveRect:
    case WaveRect2:
      return kWaveParamCount;
    default:
      return 0;
  }
}

}  // namespace

void SynthEngine::rebuildTables(int groups) {
  EngineState* state = engineState;
  if (state == nullptr) return;
  PatchRecord& patch = state->patch;
  const int n = state->tableLength;

  if (groups & RebuildMainWave) {
    if (n > 0) {
      clearTable(n, state->mainTable);
      generateWave(patch.wave, n, state->mainTable, state->waveScratch, state->waveScratchLength);
      applyEdgeWindow(n, state->mainTable, patch.window);
      normalizeTable(n, state->mainTable);
      state->mainTable[n] = state->mainTable[0];
    }
    state->extraControls[kWaveViewControl].redraw = true;
  }

  if ((groups & RebuildModWave) && n > 0) {
    WaveRecipe recipe{};
    recipe.type = WaveSin;
    recipe.cycles = patch.modTimes;
    recipe.mix = 1.0f;
    recipe.param[0] = patch.modX;
    recipe.param[1] = patch.modY;
    clearTable(n, state->modTable);
    generateWave(recipe, n, state->modTable, state->waveScratch, state->waveScratchLength);
    applyEdgeWindow(n, state->modTable, kModWindowPercent);
    normalizeTable(n, state->modTable);
    state->modTable[n] = state->modTable[0];
  }

  if (groups & RebuildFilters) {
    state->highPass.cutoff = patch.hpfCutoff;
    state->lowPass.cutoff = patch.lpfCutoff;
    biquadSetup(state->highPass, sampleRate);
    biquadSetup(state->lowPass, sampleRate);
  }

  if (groups & RebuildChorus) {
    Chorus& chorus = state->chorus;
    chorus.rate = patch.chorusFreq;
    chorus.depth = std::fabs(patch.chorusDepth);
    chorus.wet = chorus.depth * 0.5f;
    chorus.feedback = chorus.wet;
    chorusSetup(chorus, sampleRate);
  }

  if (groups & RebuildEnvelope) {
    patch.pitchStart = patch.pitchEnv.level[0];
    patch.pitchAttack = patch.pitchEnv.level[1];
    patch.pitchEnd = patch.pitchEnv.level[3];
    // The name comes from a patch and need not be terminated within its field.
    std::snprintf(state->envelopeCaption, sizeof(state->envelopeCaption), "Envelope ( %.*s )",
                  int(strnlen(patch.envName, sizeof(patch.envName))), patch.envName);
    state->extraControls[kEnvelopeHeaderControl].redraw = true;
    state->paramControls[kEnvelopeSetParam].redraw = true;
  }
}

uint32_t parametersMovedWith(int32_t index) {
  if (index != kEnvelopeSetParam) return 0;
  return 1u << kPitchStartParam | 1u << kPitchAttackParam | 1u << kPitchEndParam;
}

void SynthEngine::showWaveType(int type) {
  EngineState* state = engineState;
  if (state == nullptr) return;
  ControlNode& typeButton = state->paramControls[kWaveTypeParam];
  if (type >= WaveNone && type <= WaveSinX) {
    typeButton.text = kWaveTypeTexts[type + 2];
  } else {
    typeButton.text = nullptr;
  }

  const int inUse = paramsInUse(type);
  if (inUse == 0) return;  // the knobs keep their colours
  for (int k = 0; k < kWaveParamCount; ++k) {
    ControlNode& knob = state->paramControls[kFirstWaveParam + k];
    KnobColours colours = kParamColoursUnused;
    if (k < inUse) {
      colours = k < 3 ? kParamColoursLow : (k == 3 ? kParamColoursMid : kParamColoursHigh);
    }
    // Every knob is redrawn: one coming into use (Param.4 to Param.7 of the Rect types) would
    // otherwise keep its unused body until the next full repaint.
    knob.faceColour = colours.face;
    knob.inkColour = colours.ink;
    knob.redraw = true;
  }
}
