// Eight voices to an AVX2 register, and the chorus sweep's cosines four at a time. Built with
// -mavx2; called only once the processor is known to have it.
#include "engine/portable_math.h"
#include "engine/voice_lanes_kernel.h"

void renderVoicesAvx2(EngineState& state, float* mix, const float* gain, const float* bend,
                      int32_t count) KESTRUNE_AUDIO_THREAD {
  renderVoiceGroups<VectorLanes<Float8, Int8>>(state, mix, gain, bend, count);
}

void sweepCosinesAvx2(float* values, int32_t count) KESTRUNE_AUDIO_THREAD {
  portableCosines<Double4>(values, count);
}
