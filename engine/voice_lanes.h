// The voices of one sub-block, rendered side by side: the straightforward per-sample loop of the
// renderer is the reference, and these paths compute the same samples with each voice's
// arithmetic unchanged, several voices to a vector register, summed in the voices' order as the
// reference sums them. Audio thread: no allocation.
#pragma once

#include <cstdint>

#include "engine/audio_thread.h"
#include "engine/engine_state.h"

// The fastest path this processor runs.
RenderPath fastestRenderPath();
// Whether this build and processor can take the path.
bool renderPathAvailable(RenderPath path);

// Adds count samples of every sounding voice into mix (which the caller cleared), with the
// per-sample master gain and bend, then advances the voices past them as the reference does.
// Answers false, having done nothing, for a path this build or processor cannot take.
bool renderVoices(RenderPath path, EngineState& state, float* mix, const float* gain,
                  const float* bend, int32_t count) KESTRUNE_AUDIO_THREAD;

// values[j] = portableCos(values[j]) for count phases in [0, 2 pi], bit for bit, as many at a
// time as the path's registers hold.
void sweepCosines(RenderPath path, float* values, int32_t count) KESTRUNE_AUDIO_THREAD;
