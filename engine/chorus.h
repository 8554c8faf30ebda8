// The chorus: a short feedback delay line read by a raised-cosine swept tap, mixed with the
// dry signal.
#pragma once

#include "engine/engine_state.h"

// Puts a chorus into its constructed state (no delay line, rate 5 Hz, depth 0.5).
void chorusConstruct(Chorus& chorus);

// Sizes the delay line (allocating only when the rate changed) and derives the loop, the
// minimum delay and the LFO step; switches the chorus off when it cannot run.
void chorusSetup(Chorus& chorus, float sampleRate);

// The chorus pass over count samples of the bus, in place; nothing when the chorus is off.
void chorusProcess(Chorus& chorus, float* buffer, int count);

// Releases the delay line.
void chorusRelease(Chorus& chorus);
