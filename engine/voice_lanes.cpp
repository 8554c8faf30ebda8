// The choice of voice path and the paths every processor of this architecture runs: one voice at
// a time and, on x86, four to an SSE2 register. The eight-lane AVX2 path has its own file, built
// for that instruction set and entered only where the processor has it.
#include "engine/voice_lanes.h"

#include "engine/portable_math.h"
#include "engine/voice_lanes_kernel.h"

#if defined(KESTRUNE_AVX2_PATH)
void renderVoicesAvx2(EngineState& state, float* mix, const float* gain, const float* bend,
                      int32_t count) KESTRUNE_AUDIO_THREAD;
void sweepCosinesAvx2(float* values, int32_t count) KESTRUNE_AUDIO_THREAD;
#endif

bool renderPathAvailable(RenderPath path) {
  switch (path) {
    case RenderPath::Reference:
    case RenderPath::Scalar:
      return true;
    case RenderPath::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case RenderPath::Avx2:
#if defined(KESTRUNE_AVX2_PATH)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

RenderPath fastestRenderPath() {
  if (renderPathAvailable(RenderPath::Avx2)) return RenderPath::Avx2;
  if (renderPathAvailable(RenderPath::Sse2)) return RenderPath::Sse2;
  return RenderPath::Scalar;
}

bool renderVoices(RenderPath path, EngineState& state, float* mix, const float* gain,
                  const float* bend, int32_t count) {
  switch (path) {
    case RenderPath::Scalar:
      renderVoiceGroups<ScalarLanes>(state, mix, gain, bend, count);
      return true;
#if defined(__SSE2__)
    case RenderPath::Sse2:
      renderVoiceGroups<VectorLanes<Float4, Int4>>(state, mix, gain, bend, count);
      return true;
#endif
#if defined(KESTRUNE_AVX2_PATH)
    case RenderPath::Avx2:
      renderVoicesAvx2(state, mix, gain, bend, count);
      return true;
#endif
    default:
      return false;
  }
}

void sweepCosines(RenderPath path, float* values, int32_t count) {
#if defined(KESTRUNE_AVX2_PATH)
  if (path == RenderPath::Avx2) return sweepCosinesAvx2(values, count);
#endif
  portableCosines<Double2>(values, count);
}
