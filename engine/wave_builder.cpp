// The wavetable builder: one cycle of each wave type, the division of a table into cycles, the
// edge fade and the normalisation. Runs off the audio path; which recipe goes into which table
// is the rebuild's affair.
#include "engine/wave_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/numeric.h"
#include "engine/portable_math.h"

namespace {

constexpr float kMinStep = 1e-7f;      // radians per sample: the lowest partial still moves
constexpr int32_t kMaxPartials = 256;  // far beyond what any sane recipe asks for
constexpr float kPercent = 0.01f;
constexpr float kFadePerPercent = 0.005f;  // of the table length, at each end
constexpr int kRectParts = 7;

// A frequency of 0, a negative one or one that is not a number plays at the lowest step.
inline float stepOf(double radians) {
  const float step = float(radians);
  return step > kMinStep ? step : kMinStep;
}

void sinCycle(const float* p, int length, float* y) {
  const double w0 = kTwoPi / double(length);
  const float modStep = float(double(p[0]) * w0);
  const float modIndex = float(double(p[1]) * kTwoPi);
  const float step = float(w0);
  for (int i = 0; i < length; ++i) {
    const float fi = float(i);
    const float m = portableSin(fi * modStep) * modIndex;
    y[i] = portableSin(fi * step + m);
  }
}

// The seven parts of "Rect" (straight ramps) and "Rect2" (half-cosine ramps).
void rectCycle(const float* p, int length, bool cosineRamps, float* y) {
  float sum = 0.0f;
  for (int k = 0; k < kRectParts; ++k)
    sum += p[k];
  if (sum == 0.0f || !std::isfinite(sum)) {
    std::fill_n(y, length, 0.0f);  // no parts to divide the cycle into: a silent cycle
    return;
  }
  const float g = 1.0f / sum;
  int written = 0;
  for (int part = 0; part < kRectParts && written < length; ++part) {
    // Saturating: a part far longer than the cycle simply fills the rest of it.
    const int32_t d =
        part < kRectParts - 1 ? truncToInt32(float(length) * p[part] * g) : length - written;
    if (d <= 0) continue;
    const int end = d >= length - written ? length : written + d;
    const float inverse = 1.0f / float(d);
    const float w = float(kPi / double(d));
    for (int j = 0; written < end; ++j, ++written) {
      const float fj = float(j);
      float v = 0.0f;
      switch (part) {
        case 0:
          v = cosineRamps ? (1.0f - portableCos(fj * w)) * 0.5f : fj * inverse;
          break;
        case 1:
          v = 1.0f;
          break;
        case 2:
          v = cosineRamps ? (portableCos(fj * w) + 1.0f) * 0.5f : 1.0f - fj * inverse;
          break;
        case 3:
          v = 0.0f;
          break;
        case 4:
          v = cosineRamps ? (portableCos(fj * w) - 1.0f) * 0.5f : (-1.0f / float(d)) * fj;
          break;
        case 5:
          v = -1.0f;
          break;
        default:
          v = cosineRamps ? (-1.0f - portableCos(fj * w)) * 0.5f : fj * inverse - 1.0f;
          break;
      }
      y[written] = v;
    }
  }
}

void sinNCycle(const float* p, int length, float* y) {
  std::fill_n(y, length, 0.0f);
  const int32_t count = truncToInt32(p[2]);
  if (count < 0) return;
  const int32_t partials = count == 0 ? 1 : std::min(count, kMaxPartials);
  const float amplitude = p[2] == 0.0f ? 1.0f : 1.0f / p[2];
  const double w0 = kTwoPi / double(length);
  float frequency = p[0];
  for (int32_t k = 0; k < partials; ++k) {
    const float step = stepOf(double(frequency) * w0);
    for (int i = 0; i < length; ++i)
      y[i] += portableSin(float(i) * step) * amplitude;
    frequency += p[1];
  }
}

// The hold is a share of the whole table, not of the cycle.
void sinXCycle(const float* p, int length, int tableLength, float* y) {
  const float step = stepOf(double(p[0]) * (kTwoPi / double(length)));
  const int32_t hold = truncToInt32(float(tableLength) * p[1] * kPercent);
  // Counting down instead of rounding i to a multiple of hold + 1, which could overflow.
  int32_t remaining = 0;
  float value = 0.0f;
  for (int i = 0; i < length; ++i) {
    if (remaining > 0) {
      --remaining;
    } else {
      value = portableSin(float(i) * step);
      remaining = hold > 0 ? hold : 0;
    }
    y[i] = value;
  }
}

}  // namespace

void clearTable(int length, float* table) {
  if (table == nullptr || length <= 0) return;
  std::fill_n(table, length, 0.0f);
}

void generateWave(const WaveRecipe& recipe, int length, float* table, float* scratch,
                  int scratchLength) {
  if (table == nullptr || length <= 0 || scratch == nullptr) return;
  if (int64_t(scratchLength) < int64_t(kMaxWaveCycles) + length) return;
  if (recipe.type < WaveSin || recipe.type > WaveSinX) return;  // these types add nothing

  int cycles = std::abs(int(recipe.cycles));
  if (cycles == 0) cycles = 1;
  if (cycles > kMaxWaveCycles) cycles = kMaxWaveCycles;
  const int base = length / cycles;

  for (int s = 0; s < cycles; ++s) {
    const int start = s * base;
    const int segment = s == cycles - 1 ? length - start : base;
    if (segment <= 0) continue;
    switch (recipe.type) {
      case WaveSin:
        sinCycle(recipe.param, segment, scratch);
        break;
      case WaveRect:
      case WaveRect2:
        rectCycle(recipe.param, segment, recipe.type == WaveRect2, scratch);
        break;
      case WaveSinN:
        sinNCycle(recipe.param, segment, scratch);
        break;
      default:
        sinXCycle(recipe.param, segment, length, scratch);
        break;
    }
    for (int i = 0; i < segment; ++i)
      table[start + i] += scratch[i] * recipe.mix;
  }
}

void applyEdgeWindow(int length, float* table, int percent) {
  if (table == nullptr || length <= 0) return;
  int32_t fade = truncToInt32(float(length) * kFadePerPercent * float(percent));
  if (fade <= 0) return;
  // Beyond 200 percent the two fades would reach past the other end of the table.
  fade = std::min(fade, int32_t(length));
  const float w = float(kPi / double(fade));
  for (int i = 0; i < fade; ++i) {
    const float gain = (1.0f - portableCos(float(i) * w)) * 0.5f;
    // Where the fades overlap, the order decides which product each sample sees first.
    table[i] *= gain;
    table[length - 1 - i] *= gain;
  }
}

void normalizeTable(int length, float* table) {
  if (table == nullptr || length <= 0) return;
  float hi = 0.0f;
  float lo = 0.0f;
  for (int i = 0; i < length; ++i) {
    const float x = table[i];
    if (x > 0.0f && x > hi) {
      hi = x;
    } else {
      lo = std::min(lo, x);
    }
  }
  // In double and rounded once: the same values as in single precision, but extremes near the
  // float range no longer overflow to an infinite span.
  const float half = float((double(hi) - double(lo)) * 0.5);
  const float centre = float((double(lo) + double(hi)) * 0.5);
  if (half == 0.0f) {
    for (int i = 0; i < length; ++i) {
      if (!std::isfinite(table[i])) table[i] = 0.0f;
    }
    return;
  }
  const float scale = kWavePeak / half;
  for (int i = 0; i < length; ++i) {
    const float v = (table[i] - centre) * scale;
    table[i] = std::isfinite(v) ? v : 0.0f;
  }
}
