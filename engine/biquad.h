// Second-order high-pass and low-pass filters of the effects chain (cookbook coefficients).
#pragma once

#include "engine/engine_state.h"

// Recomputes the coefficients from cutoff, q and the rate; may rewrite cutoff and q.
void biquadSetup(Biquad& filter, float sampleRate);

// Filters count samples in place (direct form I, flushing values below 1e-25 to 0).
void biquadProcess(Biquad& filter, float* buffer, int count);
