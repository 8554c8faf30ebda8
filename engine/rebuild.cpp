// Regenerates what derives from the current patch, one group at a time: the two wavetables, the
// filter coefficients, the chorus and the envelope set's pitch values. Runs off the audio path;
// what the editor shows of a rebuild is control_marks.cpp's.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/biquad.h"
#include "engine/chorus.h"
#include "engine/synth_engine.h"
#include "engine/wave_builder.h"

namespace {

constexpr int kModWindowPercent = 35;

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
    chorus.wet = chorus.depth * kChorusWetPerDepth;
    chorus.feedback = chorus.wet;
    chorusSetup(chorus, sampleRate);
  }

  if (groups & RebuildEnvelope) seedPitchValues(patch);
  showRebuilt(groups);
}

void seedPitchValues(PatchRecord& patch) {
  patch.pitchStart = patch.pitchEnv.level[0];
  patch.pitchAttack = patch.pitchEnv.level[1];
  patch.pitchEnd = patch.pitchEnv.level[3];
}
