// The five-level envelopes of a voice: S-shaped held segments with key follow, a straight
// release from the value reached.
#pragma once

#include "engine/engine_state.h"

// Entry j = 0.5 * (sinf(j * step - pi/2) + 1) with step = float(pi / length).
void buildCurveTable(float* curve, int length);

// Fills voice.envStates[index] from an already adjusted spec; answers 1 and does nothing when
// index is not below voice.envCount, else 0.
int startEnvelope(Voice& voice, const EnvelopeSpec& spec, int index, const float* curve,
                  int curveLength);

// Writes count samples of every envelope of the voice into voice.envOut, starting at its
// sampleCount (which the caller advances).
void runEnvelopes(Voice& voice, int count);

// One envelope of the voice for count samples from first samples past its sampleCount: the
// values runEnvelopes writes, and like it keeping a held voice's last value for its release.
// Where the whole stretch holds one value (the sustain, a finished release, a silent voice)
// answers true with that value in *steady and writes nothing; otherwise answers false with the
// values written to out with the given stride. Each segment is chosen once where the stretch
// lies within it.
bool evaluateEnvelope(Voice& voice, int index, int32_t first, int32_t count, float* out, int stride,
                      float* steady);
