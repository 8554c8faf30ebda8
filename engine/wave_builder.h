// Builds the main and modulation wavetables from a recipe: the five wave types, the division
// into cycles, the raised-cosine edge window and the normalisation to a peak of 0.95.
#pragma once

#include "engine/audio_thread.h"
#include "engine/patch_record.h"

constexpr int kMaxWaveCycles = 30;
// Every table the builder leaves spans at most this far either side of 0, whatever the recipe.
constexpr float kWavePeak = 0.95f;

void clearTable(int length, float* table) KESTRUNE_AUDIO_THREAD;

// Adds the recipe's cycles into the table (never clears it first). scratch holds one cycle and
// must have room for kMaxWaveCycles + length floats; with no scratch nothing is added.
void generateWave(const WaveRecipe& recipe, int length, float* table, float* scratch,
                  int scratchLength) KESTRUNE_AUDIO_THREAD;

void applyEdgeWindow(int length, float* table, int percent) KESTRUNE_AUDIO_THREAD;

// Centres the table between its extremes and scales it to span -kWavePeak .. +kWavePeak.
void normalizeTable(int length, float* table) KESTRUNE_AUDIO_THREAD;
