// The arctangent waveshaper at the end of the effects chain.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/audio_thread.h"
#include "engine/vector_types.h"
constexpr int kShaperLength = 512;
constexpr int kShaperStartLength = 256;  // the length recorded before the table is built

// table[i] = atanf(i / 256.0f) * 0.9032210f for i = 0 .. length-1.
void buildShaperTable(float* table, int length);

// Shapes count samples in place through the table (odd-symmetric, straight continuation past
// the table's end).
void shapeBlock(const float* table, int length, float drive, float* buffer,
                int count) KESTRUNE_AUDIO_THREAD;

// shapeBlock's step for one sample, for a renderer that runs the effects chain per sample.
// Only for a table of at least two entries.
class ShaperRun {
 public:
  ShaperRun(const float* table, int length, float drive) KESTRUNE_AUDIO_THREAD
      : table_(table),
        drive_(drive),
        lengthF_(float(length)),
        lastIndex_(float(length - 1)),
        last_(table[length - 1]),
        lastStep_(table[length - 1] - table[length - 2]) {}

  // step for four samples at a time, each lane exactly as step computes it.
  Float4 step4(Float4 x) const KESTRUNE_AUDIO_THREAD {
    const Float4 zero = Float4{} + 0.0f;
    const Float4 scaled = x * drive_;
    const Float4 u = (scaled < 0.0f ? -scaled : scaled) * kInputScale * lengthF_;
    const Int4 inTable = u < lastIndex_ - 1.0f;
    // Outside the table the entry read is the first, and not used.
    const Int4 i = __builtin_convertvector(inTable ? u : zero, Int4);
    Float4 t0, t1;
    entryPairs(i, t0, t1);
    const Float4 inside = t0 + (t1 - t0) * (u - __builtin_convertvector(i, Float4));
    const Float4 beyond = last_ + lastStep_ * (u - lastIndex_);
    // u - u is 0 for a finite u only.
    const Int4 finite = (u - u) == zero;
    const Float4 y = inTable ? inside : (finite ? beyond : zero);
    return (x >= 0.0f) | ~(inTable | finite) ? y : -y;
  }

  float step(float x) const KESTRUNE_AUDIO_THREAD {
    const float u = std::fabs(x * drive_) * kInputScale * lengthF_;
    float y;
    // Compared as floats, so that no input too large for an int is ever converted to one.
    if (u < lastIndex_ - 1.0f) {
      const int i = int(u);
      y = table_[i] + (table_[i + 1] - table_[i]) * (u - float(i));
    } else if (std::isfinite(u)) {
      y = last_ + lastStep_ * (u - lastIndex_);  // straight on with the slope of the last step
    } else {
      return 0.0f;  // an input that is not a number (or overflows the drive) is silenced
    }
    return x >= 0.0f ? y : -y;
  }

 private:
  static constexpr float kInputScale = 0.15f;  // of the table length per unit of input

  // Entries i and i + 1 of each lane, each pair read as one 64-bit load: two loads to a register
  // of two lanes and a shuffle apart, where single entries cost a lane extraction each. The voice
  // kernel reads its pairs alike with a copy of its own: what a file built for AVX2 inlines may
  // be shared with no other file.
  void entryPairs(Int4 i, Float4& t0, Float4& t1) const KESTRUNE_AUDIO_THREAD {
#if defined(__SSE2__)
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), __m128i(i));
    auto two = [this](int32_t a, int32_t b) {
      const __m128 low =
          _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table_ + a)));
      return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(table_ + b));
    };
    const __m128 p01 = two(at[0], at[1]), p23 = two(at[2], at[3]);
    t0 = Float4(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
    t1 = Float4(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
#else
    t0 = Float4{table_[i[0]], table_[i[1]], table_[i[2]], table_[i[3]]};
    t1 = Float4{table_[i[0] + 1], table_[i[1] + 1], table_[i[2] + 1], table_[i[3] + 1]};
#endif
  }

  const float* table_;
  float drive_, lengthF_, lastIndex_, last_, lastStep_;
};
