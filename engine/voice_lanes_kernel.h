// The side-by-side voice loop, written once over a lane type L: a plain float for one voice at a
// time, or a vector of four or eight. Every voice's arithmetic is the reference loop's, operation
// for operation, so that each lane computes exactly what the reference computes for its voice.
// Included by one source file per instruction set, which supplies L. Everything here has
// internal linkage and calls no inline function of the standard library: code compiled for one
// instruction set must never be shared with a file compiled for another.
#pragma once

#include <math.h>

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/envelope.h"
#include "engine/synth_engine.h"
#include "engine/vector_types.h"
#include "engine/voice_arithmetic.h"

namespace {

// One voice at a time: plain floats, and the reference's own summing order.
struct ScalarLanes {
  static constexpr int kLanes = 1;
  using F = float;
  using I = int32_t;
  static F splat(float v) KESTRUNE_AUDIO_THREAD { return v; }
  static F select(bool m, F a, F b) KESTRUNE_AUDIO_THREAD { return m ? a : b; }
  static bool outside(F y, F zero, F n) KESTRUNE_AUDIO_THREAD { return !(y >= zero && y < n); }
  static bool any(bool m) KESTRUNE_AUDIO_THREAD { return m; }
  static bool finite(F x) KESTRUNE_AUDIO_THREAD { return __builtin_isfinite(x); }
  static float get(F v, int) KESTRUNE_AUDIO_THREAD { return v; }
  static void set(F& v, int, float x) KESTRUNE_AUDIO_THREAD { v = x; }
  static I toInt(F x) KESTRUNE_AUDIO_THREAD { return int32_t(x); }
  static F toFloat(I i) KESTRUNE_AUDIO_THREAD { return float(i); }
  static F load(const float* p) KESTRUNE_AUDIO_THREAD { return *p; }
  static void pairs(const float* table, I i, F& t0, F& t1) KESTRUNE_AUDIO_THREAD {
    t0 = table[i];
    t1 = table[i + 1];
  }
  static void store(float* p, F v) KESTRUNE_AUDIO_THREAD { *p = v; }
  static void storeLanes(int32_t* at, I i) KESTRUNE_AUDIO_THREAD { *at = i; }
  static void pairsAt(const float* table, const int32_t* at, F& t0, F& t1) KESTRUNE_AUDIO_THREAD {
    pairs(table, *at, t0, t1);
  }
  static void accumulate(float* mix, const float* voiced, int32_t count,
                         int lanes) KESTRUNE_AUDIO_THREAD {
    if (lanes > 0)
      for (int32_t k = 0; k < count; ++k)
        mix[k] += voiced[k];
  }
};

// W voices to a register (engine/vector_types.h).

template <class FloatVector, class IntVector>
struct VectorLanes {
  static constexpr int W = int(sizeof(FloatVector) / sizeof(float));
  static constexpr int kLanes = W;
  using F = FloatVector;
  using I = IntVector;
  static F splat(float v) KESTRUNE_AUDIO_THREAD { return F{} + v; }
  static F select(I m, F a, F b) KESTRUNE_AUDIO_THREAD { return m ? a : b; }
  // x - x is 0 for every finite x, not a number for infinities and NaN.
  static I finite(F x) KESTRUNE_AUDIO_THREAD { return (x - x) == F{}; }
  static float get(F v, int lane) KESTRUNE_AUDIO_THREAD { return v[lane]; }
  static void set(F& v, int lane, float x) KESTRUNE_AUDIO_THREAD { v[lane] = x; }
  static I toInt(F x) KESTRUNE_AUDIO_THREAD { return __builtin_convertvector(x, I); }
  static F toFloat(I i) KESTRUNE_AUDIO_THREAD { return __builtin_convertvector(i, F); }
  static F load(const float* p) KESTRUNE_AUDIO_THREAD {
    F v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  // Not in [zero, n), NaN included: the unordered comparisons say so in one step each.
  static I outside(F y, F zero, F n) KESTRUNE_AUDIO_THREAD {
#if defined(__AVX2__)
    if constexpr (W == 8) {
      return I(_mm256_or_ps(_mm256_cmp_ps(__m256(y), __m256(zero), _CMP_NGE_UQ),
                            _mm256_cmp_ps(__m256(y), __m256(n), _CMP_NLT_UQ)));
    }
#endif
#if defined(__SSE2__)
    if constexpr (W == 4) {
      return I(
          _mm_or_ps(_mm_cmpnge_ps(__m128(y), __m128(zero)), _mm_cmpnlt_ps(__m128(y), __m128(n))));
    }
#endif
    return ~((y >= zero) & (y < n));
  }
  static bool any(I m) KESTRUNE_AUDIO_THREAD {
#if defined(__AVX2__)
    if constexpr (W == 8) return _mm256_movemask_ps(__m256(m)) != 0;
#endif
#if defined(__SSE2__)
    if constexpr (W == 4) return _mm_movemask_ps(__m128(m)) != 0;
#endif
    I folded = m;
    int any = 0;
    for (int lane = 0; lane < W; ++lane)
      any |= folded[lane];
    return any != 0;
  }
  // Stored whole: a copy the compiler plans itself moves the lanes around first.
  static void storeLanes(int32_t* at, I i) KESTRUNE_AUDIO_THREAD {
#if defined(__AVX2__)
    if constexpr (W == 8) return _mm256_store_si256(reinterpret_cast<__m256i*>(at), __m256i(i));
#endif
#if defined(__SSE2__)
    if constexpr (W == 4) return _mm_store_si128(reinterpret_cast<__m128i*>(at), __m128i(i));
#endif
    __builtin_memcpy(at, &i, sizeof i);
  }
  // Entry i and i + 1 of each lane, read as one 64-bit pair: two loads to a register of two
  // lanes and a shuffle apart, where a gather instruction would cost many times that.
  static void pairs(const float* table, I i, F& t0, F& t1) KESTRUNE_AUDIO_THREAD {
    alignas(32) int32_t at[W];
    storeLanes(at, i);
    // Through memory on purpose: loading the indices back is cheaper than extracting each lane,
    // which competes with the shuffles for the same execution port. The empty statement makes
    // the compiler take the array as changed, and nothing else.
    __asm__("" : "+m"(at));
    pairsAt(table, at, t0, t1);
  }
  // The same from indices already in memory, W of them from at.
  static void pairsAt(const float* table, const int32_t* at, F& t0, F& t1) KESTRUNE_AUDIO_THREAD {
#if defined(__SSE2__)
    auto two = [table](int32_t a, int32_t b) {
      // Both loads are the unaligned kinds: a pair starts at any entry.
      const __m128 low =
          _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + a)));
      return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(table + b));
    };
    auto four = [&](int first, __m128& even, __m128& odd) {
      const __m128 p01 = two(at[first], at[first + 1]);
      const __m128 p23 = two(at[first + 2], at[first + 3]);
      even = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
      odd = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    };
    if constexpr (W == 4) {
      __m128 even, odd;
      four(0, even, odd);
      t0 = F(even);
      t1 = F(odd);
      return;
    }
#if defined(__AVX2__)
    if constexpr (W == 8) {
      __m128 evenLow, oddLow, evenHigh, oddHigh;
      four(0, evenLow, oddLow);
      four(4, evenHigh, oddHigh);
      t0 = F(_mm256_set_m128(evenHigh, evenLow));
      t1 = F(_mm256_set_m128(oddHigh, oddLow));
      return;
    }
#endif
#endif
    for (int lane = 0; lane < W; ++lane) {
      t0[lane] = table[at[lane]];
      t1[lane] = table[at[lane] + 1];
    }
  }
  static void store(float* p, F v) KESTRUNE_AUDIO_THREAD {
    __builtin_memcpy(p, &v, sizeof v);
  }

  // mix[k] += voiced[k * W + lane] for lane 0, 1, ... in turn: on AVX2 eight samples at a time,
  // the 8 x 8 block turned so that each register holds one voice's eight samples.
  static void accumulate(float* mix, const float* voiced, int32_t count,
                         int lanes) KESTRUNE_AUDIO_THREAD {
    int32_t k = 0;
#if defined(__AVX2__)
    if constexpr (W == 8) {
      for (; k + 8 <= count; k += 8) {
        const float* row = voiced + k * 8;
        __m256 r[8];
        for (int i = 0; i < 8; ++i)
          r[i] = _mm256_load_ps(row + 8 * i);
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
        const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
        const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 voice[8] = {
            _mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
            _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
            _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
            _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
        __m256 sum = _mm256_loadu_ps(mix + k);
        for (int lane = 0; lane < lanes; ++lane)
          sum = _mm256_add_ps(sum, voice[lane]);
        _mm256_storeu_ps(mix + k, sum);
      }
    }
#endif
    for (int lane = 0; lane < lanes; ++lane)
      for (int32_t j = k; j < count; ++j)
        mix[j] += voiced[j * W + lane];
  }
};

// A subtraction or addition of one period for every sane position, the reference's own wrap
// for the rare lane that needs more (a far-out or non-finite position).
template <class L>
inline typename L::F wrap(typename L::F x, typename L::F n, float nScalar) KESTRUNE_AUDIO_THREAD {
  using F = typename L::F;
  const F zero = L::splat(0.0f);
  F y = L::select(x >= n, x - n, L::select(x < zero, x + n, x));
  const auto bad = L::outside(y, zero, n);
  if (L::any(bad)) {
    for (int lane = 0; lane < L::kLanes; ++lane)
      L::set(y, lane, wrapPosition(L::get(x, lane), nScalar));
  }
  return y;
}

// The reference's linear read between an entry and the next, the guard entry standing in for
// the wrap-around to entry 0.
template <class L>
inline typename L::F readTable(const float* table, typename L::F x) KESTRUNE_AUDIO_THREAD {
  const typename L::I i = L::toInt(x);
  typename L::F t0, t1;
  L::pairs(table, i, t0, t1);
  return t0 + (t1 - t0) * (x - L::toFloat(i));
}

// What every sample of a stretch shares.
struct Shared {
  const float* mainTable;
  const float* modTable;
  float length;  // of the tables
  float modDepth;
  float patchGain;
  const float* gain;  // the master gain and bend, per sample of the sub-block
  const float* bend;
};

// One sample of each lane from its read position: the modulation table bends the position, the
// main table is read there and scaled. No lane depends on another, so the lanes may be voices
// side by side or one voice's samples one after another.
template <class L>
[[gnu::always_inline]] inline typename L::F voiceSample(
    const Shared& shared, typename L::F p, typename L::F modEnv, typename L::F volumeEnv,
    typename L::F velocity, typename L::F sharedGain) KESTRUNE_AUDIO_THREAD {
  using F = typename L::F;
  const F length = L::splat(shared.length);
  const F b = wrap<L>(p, length, shared.length);
  const F mod = readTable<L>(shared.modTable, b);
  const F a = wrap<L>((mod * L::splat(shared.modDepth) * modEnv + L::splat(1.0f)) * p, length,
                      shared.length);
  const F s = readTable<L>(shared.mainTable, a);
  return s * volumeEnv * (velocity * sharedGain);
}

// Up to kLanes voices rendered together through one sub-block. A lone voice (L one lane wide)
// reads its samples T::kLanes at a time instead.
template <class L, class T>
class VoiceGroup {
 public:
  using F = typename L::F;
  static constexpr int kLanes = L::kLanes;

  VoiceGroup(Voice* const* voices, int count, const EngineState& state) KESTRUNE_AUDIO_THREAD {
    for (int lane = 0; lane < kLanes; ++lane) {
      Voice* voice = lane < count ? voices[lane] : nullptr;
      lanes_[lane] = voice;
      if (voice == nullptr) continue;
      L::set(phase_, lane, voice->phase);
      L::set(step_, lane, state.noteStep[voice->note & 0x7F]);
      L::set(velocity_, lane, float(voice->velocity));
    }
  }

  // Renders samples first .. first + stretch - 1 of the sub-block, adding them into mix.
  void renderStretch(const Shared& shared, int32_t first, int32_t stretch,
                     float* mix) KESTRUNE_AUDIO_THREAD {
    bool steady = true;
    for (int e = 0; e < kEnvelopeCount; ++e) {
      if constexpr (kLanes == 1) {
        if (!settled_[e][0]) {
          float value = 0.0f;  // an empty lane: silent, standing still
          constant_[e][0] = lanes_[0] == nullptr || evaluateAlongSamples(e, first, stretch, &value);
          L::set(steadyValue_[e], 0, value);
          settled_[e][0] = constant_[e][0];
        }
      } else {
        evaluateSideBySide(e, first, stretch);
      }
      for (int lane = 0; lane < kLanes; ++lane)
        steady = steady && constant_[e][lane];
    }
    if (steady) {
      renderSamples<true>(shared, first, stretch);
    } else {
      // Lanes whose envelope stands still wrote nothing; the per-sample loop reads them all.
      for (int e = 0; e < kEnvelopeCount; ++e)
        fillSteadyLanes(e, stretch);
      renderSamples<false>(shared, first, stretch);
    }

    // Summed into the mix one voice after another, in the voices' order, as the reference sums
    // them: the same roundings, the same samples.
    int lanesInUse = 0;
    while (lanesInUse < kLanes && lanes_[lanesInUse] != nullptr)
      ++lanesInUse;
    L::accumulate(mix + first, voiced_, stretch, lanesInUse);

    // A released voice ends at the first sample its volume reaches exactly 0.
    for (int lane = 0; lane < kLanes; ++lane) {
      const Voice* voice = lanes_[lane];
      if (voice == nullptr || voice->state != VoiceReleased || ended_[lane]) continue;
      if (constant_[0][lane]) {
        ended_[lane] = L::get(steadyValue_[0], lane) == 0.0f;
      } else {
        for (int32_t k = 0; k < stretch && !ended_[lane]; ++k)
          ended_[lane] = envelopes_[0][k * kLanes + lane] == 0.0f;
      }
    }
  }

  // A lone voice's envelope e through the stretch, true when it stands still (its value in
  // *steady): a held segment or a release T::kLanes samples to a register, anything else as the
  // one-voice evaluation does it.
  bool evaluateAlongSamples(int e, int32_t first, int32_t stretch,
                            float* steady) KESTRUNE_AUDIO_THREAD {
    Voice& voice = *lanes_[0];
    if constexpr (T::kLanes > 1) {
      if (stretch % T::kLanes == 0) {
        SegmentCourse course;
        const EnvelopeCourse kind = planEnvelope(voice, e, first, stretch, steady, &course);
        if (kind == EnvelopeCourse::Steady) return true;
        if (kind == EnvelopeCourse::Segment || kind == EnvelopeCourse::Release) {
          SegmentCourse courses[T::kLanes];
          EnvelopeCourse kinds[T::kLanes];
          for (int lane = 0; lane < T::kLanes; ++lane) {
            courses[lane] = course;
            courses[lane].firstSample = course.firstSample + lane;
            kinds[lane] = kind;
          }
          using Samples = VoiceGroup<T, T>;
          const int32_t steps = stretch / T::kLanes;
          if (kind == EnvelopeCourse::Segment) {
            Samples::template coursesSideBySide<true, false>(
                courses, kinds, course.curve, course.curveLength, envelopes_[e], steps, T::kLanes);
            voice.envLast[e] = envelopes_[e][stretch - 1];
          } else {
            Samples::template coursesSideBySide<false, true>(courses, kinds, nullptr, 0,
                                                             envelopes_[e], steps, T::kLanes);
          }
          return false;
        }
      }
    }
    return evaluateEnvelope(voice, e, first, stretch, envelopes_[e], 1, steady);
  }

  // Writes the held value of envelope e's standing lanes into each sample of the stretch, a
  // register of lanes at a time.
  void fillSteadyLanes(int e, int32_t stretch) KESTRUNE_AUDIO_THREAD {
    using I = typename L::I;
    alignas(64) int32_t standing[kLanes];
    bool any = false, all = true;
    for (int lane = 0; lane < kLanes; ++lane) {
      standing[lane] = constant_[e][lane] ? -1 : 0;
      any = any || constant_[e][lane];
      all = all && constant_[e][lane];
    }
    if (!any) return;
    I mask;
    __builtin_memcpy(&mask, standing, sizeof mask);
    const F value = steadyValue_[e];
    float* const out = envelopes_[e];
    for (int32_t k = 0; k < stretch; ++k) {
      float* const at = out + k * kLanes;
      L::store(at, all ? value : L::select(mask != 0, value, L::load(at)));
    }
  }

  // Envelope e of every lane through the stretch: the lanes in a held segment or a release side
  // by side, the rest one voice at a time.
  void evaluateSideBySide(int e, int32_t first, int32_t stretch) KESTRUNE_AUDIO_THREAD {
    SegmentCourse courses[kLanes] = {};
    EnvelopeCourse kinds[kLanes];
    const float* curve = nullptr;
    int32_t curveLength = 0;
    bool held = false, released = false;
    for (int lane = 0; lane < kLanes; ++lane) {
      EnvelopeCourse& kind = kinds[lane];
      if (settled_[e][lane]) {
        kind = EnvelopeCourse::Steady;  // as it was, with the value it had
        continue;
      }
      float value = 0.0f;  // an empty lane: silent, standing still
      kind = lanes_[lane] == nullptr
                 ? EnvelopeCourse::Steady
                 : planEnvelope(*lanes_[lane], e, first, stretch, &value, courses + lane);
      if (kind == EnvelopeCourse::Segment) {
        if (curve == nullptr) {
          curve = courses[lane].curve;
          curveLength = courses[lane].curveLength;
        } else if (courses[lane].curve != curve || courses[lane].curveLength != curveLength) {
          kind = EnvelopeCourse::Other;  // a curve of its own: on its own
        }
      }
      held = held || kind == EnvelopeCourse::Segment;
      released = released || kind == EnvelopeCourse::Release;
      if (kind != EnvelopeCourse::Segment && kind != EnvelopeCourse::Release) {
        courses[lane] = {};  // computed alongside, and unused
      }
      constant_[e][lane] = settled_[e][lane] = kind == EnvelopeCourse::Steady;
      L::set(steadyValue_[e], lane, value);
    }
    if (held && released) {
      coursesSideBySide<true, true>(courses, kinds, curve, curveLength, envelopes_[e], stretch);
    } else if (held) {
      coursesSideBySide<true, false>(courses, kinds, curve, curveLength, envelopes_[e], stretch);
    } else if (released) {
      coursesSideBySide<false, true>(courses, kinds, curve, curveLength, envelopes_[e], stretch);
    }
    for (int lane = 0; lane < kLanes; ++lane) {
      if (kinds[lane] == EnvelopeCourse::Segment) {
        lanes_[lane]->envLast[e] = envelopes_[e][(stretch - 1) * kLanes + lane];
      } else if (kinds[lane] == EnvelopeCourse::Other) {
        float value = 0.0f;
        constant_[e][lane] = evaluateEnvelope(*lanes_[lane], e, first, stretch,
                                              envelopes_[e] + lane, kLanes, &value);
        L::set(steadyValue_[e], lane, value);
      }
    }
  }

  // The held segments' and releases' values, a sample of every lane to a register, each lane
  // the same operations as the one-voice evaluation; each lane's sample number moves on by
  // numberStep a step: 1 for voices side by side, the register's width for one voice's samples.
  template <bool kHeld, bool kReleased>
  static void coursesSideBySide(const SegmentCourse* courses, const EnvelopeCourse* kinds,
                                const float* curve, int32_t curveLength, float* out,
                                int32_t stretch, int32_t numberStep = 1) KESTRUNE_AUDIO_THREAD {
    using I = typename L::I;
    alignas(64) float fields[6][kLanes];
    alignas(64) int32_t firstSample[kLanes];
    alignas(64) int32_t releasing[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
      const SegmentCourse& c = courses[lane];
      fields[0][lane] = c.factor;
      fields[1][lane] = c.usPerSample;
      fields[2][lane] = c.start;
      fields[3][lane] = c.rate;
      fields[4][lane] = c.from;
      fields[5][lane] = c.to - c.from;
      firstSample[lane] = c.firstSample;
      releasing[lane] = kinds[lane] == EnvelopeCourse::Release ? -1 : 0;
    }
    const F factor = L::load(fields[0]), usPerSample = L::load(fields[1]);
    const F start = L::load(fields[2]), rate = L::load(fields[3]);
    const F from = L::load(fields[4]), span = L::load(fields[5]);
    I number, release;
    __builtin_memcpy(&number, firstSample, sizeof number);
    __builtin_memcpy(&release, releasing, sizeof release);
    const F zero = L::splat(0.0f), one = L::splat(1.0f);
    const F entries = L::splat(float(curveLength)), lastEntry = L::splat(float(curveLength - 1));
    // Time only grows through the stretch, and the curve's read position with it, or it stands
    // still: a lane whose position starts and ends inside the curve between the same two entries
    // stays between them. When every lane does, those entries serve every sample.
    auto timeAt = [&](I at)
                      KESTRUNE_AUDIO_THREAD { return factor * (L::toFloat(at) * usPerSample); };
    auto positionAt = [&](F g) KESTRUNE_AUDIO_THREAD {
      F x = (g - start) * rate;
      x = L::select(x > zero, x, zero);
      return x * entries;
    };
    if constexpr (kHeld) {
      const F firstPosition = positionAt(timeAt(number)),
              lastPosition = positionAt(timeAt(number + (stretch - 1) * numberStep));
      const I entry = L::toInt(L::select(firstPosition < lastEntry, firstPosition, zero));
      const auto moving =
          (entry != L::toInt(L::select(lastPosition < lastEntry, lastPosition, zero))) |
          L::outside(firstPosition, zero, lastEntry) | L::outside(lastPosition, zero, lastEntry);
      if (!L::any(moving)) {
        F c0, c1;
        L::pairs(curve, entry, c0, c1);
        const F step = c1 - c0, entryPosition = L::toFloat(entry);
        for (int32_t k = 0; k < stretch; ++k, number += numberStep) {
          const F g = timeAt(number);
          F value = span * (c0 + step * (positionAt(g) - entryPosition)) + from;
          if constexpr (kReleased) {
            value = L::select(release, L::select(g < start, span * g * rate + from, zero), value);
          }
          L::store(out + k * kLanes, value);
        }
        return;
      }
    }
    // Otherwise the curve's index and read position first, in a pass of their own, then the
    // reads: as with the voices' tables, so that the reads of many samples overlap.
    alignas(64) int32_t index[kStretch * kLanes];
    alignas(64) float position[kStretch * kLanes];
    if constexpr (kHeld) {
      I at = number;
      for (int32_t k = 0; k < stretch; ++k, at += numberStep) {
        const F u = positionAt(timeAt(at));
        // Past the curve's end the entries read are the first two, and not used.
        L::storeLanes(index + k * kLanes, L::toInt(L::select(u < lastEntry, u, zero)));
        L::store(position + k * kLanes, u);
      }
    }
    for (int32_t k = 0; k < stretch; ++k, number += numberStep) {
      const F g = timeAt(number);
      F value = zero;
      if constexpr (kHeld) {
        const F u = L::load(position + k * kLanes);
        F c0, c1;
        L::pairsAt(curve, index + k * kLanes, c0, c1);
        I i;
        __builtin_memcpy(&i, index + k * kLanes, sizeof i);
        const F x = L::select(u < lastEntry, c0 + (c1 - c0) * (u - L::toFloat(i)), one);
        value = span * x + from;
      }
      if constexpr (kReleased) {
        const F released = L::select(g < start, span * g * rate + from, zero);
        value = kHeld ? L::select(release, released, value) : released;
      }
      L::store(out + k * kLanes, value);
    }
  }

  // Hands each voice its phase back and moves it past the sub-block, or ends it.
  void finish(int32_t count) KESTRUNE_AUDIO_THREAD {
    for (int lane = 0; lane < kLanes; ++lane) {
      Voice* voice = lanes_[lane];
      if (voice == nullptr) continue;
      voice->phase = L::get(phase_, lane);
      if (ended_[lane]) {
        voice->state = VoiceIdle;
        voice->note = 0;
        voice->releaseVelocity = 0;
        voice->sampleCount = 0;
      } else {
        voice->sampleCount += uint32_t(count);
      }
    }
  }

 private:
  // The reference's per-sample arithmetic for all lanes at once, with the envelopes read per
  // sample or, when every one stands still through the stretch, held in registers. Only the read
  // position carries from one sample to the next: it runs first, on its own. The two table reads
  // then run in passes of their own over the stretch, each leaving the next one's index and
  // fraction in memory, so that no sample's reads wait on a long chain and many overlap.
  template <bool kSteady>
  void renderSamples(const Shared& shared, int32_t first, int32_t stretch) KESTRUNE_AUDIO_THREAD {
    phase_ = advancePositions<kSteady>(shared, first, stretch);
    if constexpr (kLanes == 1) {
      // A lone voice: its samples T::kLanes to a register, the last few one at a time.
      const int32_t whole = stretch - stretch % T::kLanes;
      readPasses<T, kSteady>(shared, first, whole);
      const F volumeEnv = steadyValue_[0], modEnv = steadyValue_[2];
      for (int32_t k = whole; k < stretch; ++k) {
        const float sharedGain = shared.patchGain * shared.gain[first + k] * kVelocityGainScale;
        L::store(voiced_ + k, voiceSample<L>(shared, L::load(phases_ + k),
                                             kSteady ? modEnv : L::load(envelopes_[2] + k),
                                             kSteady ? volumeEnv : L::load(envelopes_[0] + k),
                                             velocity_, L::splat(sharedGain)));
      }
    } else {
      readPasses<L, kSteady>(shared, first, stretch * kLanes);
    }
  }

  // The reads over elements 0 .. count - 1 of the stretch's buffers, R::kLanes at a time: a
  // sample of every lane to a register, or a lone voice's samples side by side.
  template <class R, bool kSteady>
  void readPasses(const Shared& shared, int32_t first, int32_t count) KESTRUNE_AUDIO_THREAD {
    using RF = typename R::F;
    constexpr int kStep = R::kLanes;
    const RF zero = R::splat(0.0f), length = R::splat(shared.length);
    // Each pass wraps its positions by one period at most, as nearly all need, and asks once at
    // its end whether any needed more; if so it runs again with the reference's wrap throughout.
    using Mask = decltype(R::outside(zero, zero, length));
    Mask beyond{};
    for (int32_t n = 0; n < count; n += kStep) {
      const RF p = R::load(phases_ + n);  // inside the table, unless the bend ran it backwards
      beyond = beyond | R::outside(p, zero, length);
      keepIndex<R>(n, p);
    }
    if (R::any(beyond)) {
      for (int32_t n = 0; n < count; n += kStep)
        keepIndex<R>(n, wrap<R>(R::load(phases_ + n), length, shared.length));
    }
    float* const bent = voiced_;  // free until the samples are read
    beyond = Mask{};
    for (int32_t n = 0; n < count; n += kStep) {
      const RF mod = readKept<R>(shared.modTable, n);
      const RF p = R::load(phases_ + n);
      const RF modEnv = kSteady ? steadyAs<R>(2) : R::load(envelopes_[2] + n);
      const RF a = (mod * R::splat(shared.modDepth) * modEnv + R::splat(1.0f)) * p;
      R::store(bent + n, a);
      const RF y = R::select(a >= length, a - length, R::select(a < zero, a + length, a));
      beyond = beyond | R::outside(y, zero, length);
      keepIndex<R>(n, y);
    }
    if (R::any(beyond)) {
      for (int32_t n = 0; n < count; n += kStep)
        keepIndex<R>(n, wrap<R>(R::load(bent + n), length, shared.length));
    }
    for (int32_t n = 0; n < count; n += kStep) {
      const RF s = readKept<R>(shared.mainTable, n);
      const RF volumeEnv = kSteady ? steadyAs<R>(0) : R::load(envelopes_[0] + n);
      RF velocity, sharedGain;
      if constexpr (kLanes == 1) {
        velocity = R::splat(L::get(velocity_, 0));
        sharedGain = R::splat(shared.patchGain) * R::load(shared.gain + first + n) *
                     R::splat(kVelocityGainScale);
      } else {
        velocity = velocity_;
        sharedGain =
            R::splat(shared.patchGain * shared.gain[first + n / kLanes] * kVelocityGainScale);
      }
      R::store(voiced_ + n, s * volumeEnv * (velocity * sharedGain));
    }
  }

  // readTable taken apart: the index and the fraction of position x, kept for element n ...
  template <class R>
  void keepIndex(int32_t n, typename R::F x) KESTRUNE_AUDIO_THREAD {
    const typename R::I i = R::toInt(x);
    R::storeLanes(index_ + n, i);
    R::store(fraction_ + n, x - R::toFloat(i));
  }
  // ... and the read between the entry there and the next.
  template <class R>
  typename R::F readKept(const float* table, int32_t n) const KESTRUNE_AUDIO_THREAD {
    typename R::F t0, t1;
    R::pairsAt(table, index_ + n, t0, t1);
    return t0 + (t1 - t0) * R::load(fraction_ + n);
  }

  // Envelope e's held value in the register the reads run in.
  template <class R>
  typename R::F steadyAs(int e) const KESTRUNE_AUDIO_THREAD {
    if constexpr (kLanes == 1) {
      return R::splat(L::get(steadyValue_[e], 0));
    } else {
      return steadyValue_[e];
    }
  }

  // Each lane's read position at each sample of the stretch into phases_, returning the one after
  // it. The increments come first, side by side. When they and the starting position are all
  // finite and far inside the float range, no position can stop being finite, and all that is
  // left from one sample to the next is the addition: the reference's finiteness test drops out
  // of the chain, and its rare wrap becomes a branch beside it.
  template <bool kSteady>
  F advancePositions(const Shared& shared, int32_t first, int32_t stretch) KESTRUNE_AUDIO_THREAD {
    constexpr float kFar = 1e30f;  // a stretch of such steps stays far below the largest float
    const F zero = L::splat(0.0f), one = L::splat(1.0f), length = L::splat(shared.length);
    const F far = L::splat(kFar), farSpan = L::splat(2.0f * kFar);
    float* const increments = voiced_;  // free until the samples are read
    F phase = phase_;
    auto unsafe = L::outside(phase + far, zero, farSpan);
    int32_t k = 0;
    if constexpr (kLanes == 1 && T::kLanes > 1) {
      // A lone voice's increments T::kLanes samples to a register.
      using TF = typename T::F;
      const TF steadyPitch = T::splat(L::get(steadyValue_[1], 0)), voiceStep = T::splat(step_);
      const TF farT = T::splat(kFar), farSpanT = T::splat(2.0f * kFar), zeroT = T::splat(0.0f);
      decltype(T::outside(zeroT, zeroT, farT)) far8{};
      for (; k + T::kLanes <= stretch; k += T::kLanes) {
        const TF pitch = kSteady ? steadyPitch : T::load(envelopes_[1] + k);
        const TF increment =
            voiceStep * T::load(shared.bend + first + k) * (pitch + T::splat(1.0f));
        T::store(increments + k, increment);
        far8 = far8 | T::outside(increment + farT, zeroT, farSpanT);
      }
      unsafe = unsafe || T::any(far8);
    }
    F pitchEnv = steadyValue_[1];
    for (; k < stretch; ++k) {
      if constexpr (!kSteady) pitchEnv = L::load(envelopes_[1] + k * kLanes);
      const F increment = step_ * L::splat(shared.bend[first + k]) * (pitchEnv + one);
      L::store(increments + k * kLanes, increment);
      unsafe = unsafe | L::outside(increment + far, zero, farSpan);
    }
    if (L::any(unsafe)) {
      for (k = 0; k < stretch; ++k) {
        phase = L::select(L::finite(phase), phase, zero);
        L::store(phases_ + k * kLanes, phase);
        phase = phase + L::load(increments + k * kLanes);
        phase = L::select(phase >= length, phase - length, phase);
      }
      return phase;
    }
    for (k = 0; k < stretch; ++k) {
      L::store(phases_ + k * kLanes, phase);
      phase = phase + L::load(increments + k * kLanes);
      const auto wrapped = phase >= length;
      if (L::any(wrapped)) [[unlikely]] {
        phase = L::select(wrapped, phase - length, phase);
      }
    }
    return phase;
  }

  Voice* lanes_[kLanes];
  F phase_ = L::splat(0.0f);
  F step_ = L::splat(0.0f);
  F velocity_ = L::splat(0.0f);
  bool ended_[kLanes] = {};
  // Envelopes found standing still, which they then do to the end of the sub-block: nothing
  // changes a voice while it renders, and its time only grows, past the segments' ends or the
  // release's.
  bool settled_[kEnvelopeCount][kLanes] = {};
  bool constant_[kEnvelopeCount][kLanes];
  F steadyValue_[kEnvelopeCount];
  alignas(64) float envelopes_[kEnvelopeCount][kStretch * kLanes];
  alignas(64) float phases_[kStretch * kLanes];   // each voice's read position at each sample
  alignas(64) float voiced_[kStretch * kLanes];   // each voice's share of each sample
  alignas(64) int32_t index_[kStretch * kLanes];  // of a table read to come, and its fraction
  alignas(64) float fraction_[kStretch * kLanes];
};

template <class L, class T>
void renderGroup(const Shared& shared, Voice* const* voices, int count, const EngineState& state,
                 float* mix, int32_t frames) KESTRUNE_AUDIO_THREAD {
  VoiceGroup<L, T> group(voices, count, state);
  for (int32_t done = 0; done < frames; done += kStretch)
    group.renderStretch(shared, done, frames - done < kStretch ? frames - done : kStretch, mix);
  group.finish(frames);
}

// Up to this many voices left over after the full registers are rendered one at a time.
constexpr int kFewVoices = 2;

// L holds the voices side by side; T holds a lone voice's samples side by side.
template <class L, class T = L>
void renderVoiceGroups(EngineState& state, float* mix, const float* gain, const float* bend,
                       int32_t count) KESTRUNE_AUDIO_THREAD {
  Voice* sounding[kVoiceSlots];
  int soundingCount = 0;
  for (Voice& voice : state.voices)
    if (voice.state != VoiceIdle) sounding[soundingCount++] = &voice;

  const Shared shared = {state.mainTable,
                         state.modTable,
                         float(state.tableLength),
                         float(state.patch.modLevel) * 0.01f,
                         float(state.patch.gain),
                         gain,
                         bend};
  for (int first = 0; first < soundingCount;) {
    const int left = soundingCount - first;
    // A voice or two left over cost less one at a time than in a register of empty lanes.
    if (L::kLanes > 1 && left <= kFewVoices) {
      renderGroup<ScalarLanes, T>(shared, sounding + first, 1, state, mix, count);
      ++first;
    } else {
      renderGroup<L, T>(shared, sounding + first, left, state, mix, count);
      first += L::kLanes;
    }
  }
}

}  // namespace
