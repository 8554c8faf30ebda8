// Eight voices to an AVX2 register, with gathered table reads. Built with -mavx2; called only
// once the processor is known to have it.
#include "engine/voice_lanes_kernel.h"

void renderVoicesAvx2(EngineState& state, float* mix, const float* gain, const float* bend,
                      int32_t count) KESTRUNE_AUDIO_THREAD {
  renderVoiceGroups<VectorLanes<Float8, Int8>>(state, mix, gain, bend, count);
}
