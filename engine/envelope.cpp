// The envelope generator: the segment curve, turning an adjusted spec into a running state at
// note-on, and evaluating a voice's envelopes per sample (audio thread: no allocation, no
// locks). The adjustments for velocity, attack and sustain belong to the voices.
#include "engine/envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/numeric.h"
#include "engine/portable_math.h"
#include "engine/vector_types.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr int8_t kKeyFollowFloor = -100;  // -128 reads as this
constexpr float kKeyFollowScale = 0.1f;
constexpr int kHighestNote = 127;
constexpr float kLevelScale = 0.01f;
constexpr int64_t kUsPerMs = 1000;

// Key follow slows the lowest (or, with a negative amount, the highest) notes; past a factor
// of 0 time would stand still or run backwards and the note would never end. It keeps at
// least this much speed.
constexpr float kMinKeyFactor = 0.01f;

// Milliseconds and their sums in microseconds, held at the int32 range instead of wrapping:
// a time too long to count stays the longest time there is.
inline int32_t saturate(int64_t v) KESTRUNE_AUDIO_THREAD {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// 1 / the span between two ends, or 1 for an empty span. The difference is exact in 64 bits.
inline float rateOf(int32_t from, int32_t to) KESTRUNE_AUDIO_THREAD {
  const int64_t span = int64_t(to) - int64_t(from);
  return span == 0 ? 1.0f : 1.0f / float(span);
}

inline float keyScale(int keyFollow, int span) KESTRUNE_AUDIO_THREAD {
  // An empty side of the keyboard has no note to scale; 0 keeps it out of harm's way.
  return span == 0 ? 0.0f : (float(keyFollow) * kKeyFollowScale) / float(span);
}

// The held segment a (key-scaled) time falls in: 0..3, or 4 for the sustain.
inline int heldSegment(const EnvelopeState& env, float g) KESTRUNE_AUDIO_THREAD {
  const int32_t* end = env.segmentEnd;
  if (g > float(end[3])) return 4;
  if (g > float(end[2])) return 3;
  if (g > float(end[1])) return 2;
  if (g > float(end[0])) return 1;
  return 0;
}

// Where a held segment starts and the levels it runs between.
struct Segment {
  float start;
  float from;
  float to;
  float rate;
};

inline Segment segmentOf(const EnvelopeState& env, int segment) KESTRUNE_AUDIO_THREAD {
  switch (segment) {
    case 3:
      return {float(env.segmentEnd[2]), env.level[2], env.level[3], env.segmentRate[3]};
    case 2:
      return {float(env.segmentEnd[1]), env.level[1], env.level[2], env.segmentRate[2]};
    case 1:
      return {float(env.segmentEnd[0]), env.level[1], env.level[1], env.segmentRate[1]};
    default:
      return {0.0f, env.level[0], env.level[1], env.segmentRate[0]};
  }
}

inline float segmentValue(const EnvelopeState& env, const Segment& seg,
                          float g) KESTRUNE_AUDIO_THREAD {
  float x = (g - seg.start) * seg.rate;
  // Only negative adjusted times give an x below 0; it reads the start of the curve.
  if (!(x > 0.0f)) x = 0.0f;
  const int32_t c = env.curve != nullptr ? env.curveLength : 0;
  if (c != 0) {
    const float u = x * float(c);
    // Compared as floats, so that a huge x is never converted to an int.
    if (u < float(c - 1)) {
      const int32_t i = int32_t(u);
      x = env.curve[i] + (env.curve[i + 1] - env.curve[i]) * (u - float(i));
    } else {
      x = 1.0f;
    }
  }
  return (seg.to - seg.from) * x + seg.from;
}

// segmentValue for count samples numbered from start (all below 2^31), written to out with the
// given stride; answers the last. Four samples at a time in the compiler's vector types, each
// lane the same operations as segmentValue; the rest one at a time.
float segmentRun(const EnvelopeState& env, const Segment& seg, float factor, float usPerSample,
                 int32_t start, int32_t count, float* out, int stride) KESTRUNE_AUDIO_THREAD {
  const int32_t c = env.curve != nullptr ? env.curveLength : 0;
  const float* const curve = env.curve;
  const float curveF = float(c);
  const float lastEntry = float(c - 1);
  const Float4 zero = Float4{} + 0.0f;
  int32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const Int4 number = Int4{0, 1, 2, 3} + (start + k);
    const Float4 g = factor * (__builtin_convertvector(number, Float4) * usPerSample);
    Float4 x = (g - seg.start) * seg.rate;
    x = x > 0.0f ? x : zero;
    if (c != 0) {
      const Float4 u = x * curveF;
      const Int4 inCurve = u < lastEntry;
      // Past the curve's end the entry read is the first, and not used.
      const Int4 i = __builtin_convertvector(inCurve ? u : zero, Int4);
      const Float4 c0 = {curve[i[0]], curve[i[1]], curve[i[2]], curve[i[3]]};
      const Float4 c1 = {curve[i[0] + 1], curve[i[1] + 1], curve[i[2] + 1], curve[i[3] + 1]};
      const Float4 read = c0 + (c1 - c0) * (u - __builtin_convertvector(i, Float4));
      x = inCurve ? read : zero + 1.0f;
    }
    const Float4 value = (seg.to - seg.from) * x + seg.from;
    for (int lane = 0; lane < 4; ++lane)
      out[(k + lane) * stride] = value[lane];
  }
  float last = k > 0 ? out[(k - 1) * stride] : 0.0f;
  for (; k < count; ++k) {
    const float g = factor * (float(start + k) * usPerSample);
    out[k * stride] = last = segmentValue(env, seg, g);
  }
  return last;
}

float heldValue(const EnvelopeState& env, float g) KESTRUNE_AUDIO_THREAD {
  const int segment = heldSegment(env, g);
  if (segment == 4) return env.level[3];  // sustain
  return segmentValue(env, segmentOf(env, segment), g);
}

// A voice's key-follow speed factor for one envelope.
inline float keyFactor(const Voice& voice, const EnvelopeState& env) KESTRUNE_AUDIO_THREAD {
  const int d = voice.note - env.keyCenter;
  const float s = d > 0 ? env.keyScaleUp : env.keyScaleDown;
  const float factor = float(d) * s + 1.0f;
  return factor >= kMinKeyFactor ? factor : kMinKeyFactor;
}

inline bool silentVoice(const Voice& voice) KESTRUNE_AUDIO_THREAD {
  return int32_t(voice.sampleCount) < 0 ||
         (voice.state != VoiceHeld && voice.state != VoiceReleased);
}

// A voice's key-scaled time in microseconds at sample k of a stretch that starts first samples
// past its sampleCount.
struct StretchClock {
  float factor;
  uint32_t start;
  float usPerSample;
  float at(int32_t k) const KESTRUNE_AUDIO_THREAD {
    return factor * (float(start + uint32_t(k)) * usPerSample);
  }
};

inline StretchClock clockOf(const Voice& voice, const EnvelopeState& env,
                            int32_t first) KESTRUNE_AUDIO_THREAD {
  return {keyFactor(voice, env), voice.sampleCount + uint32_t(first), voice.usPerSample};
}

}  // namespace

void buildCurveTable(float* curve, int length) {
  if (curve == nullptr || length <= 0) return;
  const float step = float(kPi / double(length));
  for (int j = 0; j < length; ++j) {
    curve[j] = 0.5f * (portableSin(float(j) * step - kHalfPi) + 1.0f);
  }
}

int startEnvelope(Voice& voice, const EnvelopeSpec& spec, int index, const float* curve,
                  int curveLength) {
  if (index < 0 || index >= voice.envCount || index >= kEnvelopeCount ||
      voice.envStates == nullptr || voice.envLast == nullptr) {
    return 1;
  }
  EnvelopeState& env = voice.envStates[index];
  const int keyFollow = spec.keyFollow == -128 ? kKeyFollowFloor : spec.keyFollow;
  env.keyCenter = spec.keyCenter;
  env.keyScaleUp = keyScale(keyFollow, kHighestNote - spec.keyCenter);
  env.keyScaleDown = keyScale(keyFollow, spec.keyCenter);
  for (int i = 0; i < kEnvelopeStages; ++i)
    env.level[i] = float(spec.level[i]) * kLevelScale;

  int32_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    sum = saturate(int64_t(sum) + saturate(int64_t(spec.time[k]) * kUsPerMs));
    env.segmentEnd[k] = sum;
  }
  env.releaseTime = saturate(int64_t(spec.time[4]) * kUsPerMs);

  env.segmentRate[0] = rateOf(0, env.segmentEnd[0]);
  for (int k = 1; k < 4; ++k)
    env.segmentRate[k] = rateOf(env.segmentEnd[k - 1], env.segmentEnd[k]);
  env.segmentRate[4] = rateOf(0, env.releaseTime);

  env.curve = curve;
  env.curveLength = curve != nullptr && curveLength > 0 ? curveLength : 0;
  voice.envLast[index] = 0.0f;
  return 0;
}

void runEnvelopes(Voice& voice, int count) {
  if (count <= 0 || voice.envStates == nullptr || voice.envLast == nullptr ||
      voice.envOut == nullptr) {
    return;
  }
  const int envelopes = voice.envCount < kEnvelopeCount ? voice.envCount : kEnvelopeCount;
  const bool silent = silentVoice(voice);
  for (int e = 0; e < envelopes; ++e) {
    float* const out = voice.envOut[e];
    if (out == nullptr) continue;
    if (silent) {
      for (int j = 0; j < count; ++j)
        out[j] = 0.0f;
      continue;
    }
    const EnvelopeState& env = voice.envStates[e];
    const float factor = keyFactor(voice, env);

    if (voice.state == VoiceHeld) {
      float last = voice.envLast[e];
      for (int j = 0; j < count; ++j) {
        const float t = float(voice.sampleCount + uint32_t(j)) * voice.usPerSample;
        last = heldValue(env, factor * t);
        out[j] = last;
      }
      voice.envLast[e] = last;
    } else {
      // A straight line from the value reached when the key went up.
      const float from = voice.envLast[e];
      const float release = float(env.releaseTime);
      for (int j = 0; j < count; ++j) {
        const float t = float(voice.sampleCount + uint32_t(j)) * voice.usPerSample;
        const float g = factor * t;
        // Written so that a time that is not a number ends the release too.
        out[j] = (env.releaseTime == 0 || !(g < release))
                     ? 0.0f
                     : (env.level[4] - from) * g * env.segmentRate[4] + from;
      }
    }
  }
}

void fadeVolume(Voice& voice, int32_t microseconds) {
  if (voice.envCount < 1 || voice.envStates == nullptr || voice.envLast == nullptr) return;
  EnvelopeState& env = voice.envStates[0];
  const float factor = keyFactor(voice, env);
  if (voice.state == VoiceReleased) {
    // A release under way starts the fade from where it has got to, not from the key-up value.
    const float g = factor * (float(voice.sampleCount) * voice.usPerSample);
    const float from = voice.envLast[0];
    voice.envLast[0] = (env.releaseTime == 0 || !(g < float(env.releaseTime)))
                           ? 0.0f
                           : (env.level[4] - from) * g * env.segmentRate[4] + from;
  }
  // The release's clock runs factor times as fast as the voice's.
  env.releaseTime = std::max(truncToInt32(float(microseconds) * factor), int32_t(1));
  env.level[4] = 0.0f;
  env.segmentRate[4] = rateOf(0, env.releaseTime);
}

EnvelopeCourse planEnvelope(Voice& voice, int index, int32_t first, int32_t count, float* steady,
                            SegmentCourse* course) {
  *steady = 0.0f;
  if (count <= 0 || silentVoice(voice) || index >= voice.envCount || voice.envStates == nullptr ||
      voice.envLast == nullptr) {
    return EnvelopeCourse::Steady;
  }
  const EnvelopeState& env = voice.envStates[index];
  const StretchClock clock = clockOf(voice, env, first);
  const bool countable = uint64_t(clock.start) + uint64_t(count) <= uint64_t(INT32_MAX);
  if (voice.state == VoiceReleased) {
    const float release = float(env.releaseTime);
    // Written so that a time that is not a number ends the release too.
    if (env.releaseTime == 0 || !(clock.at(0) < release)) return EnvelopeCourse::Steady;
    if (!countable) return EnvelopeCourse::Other;
    *course = {clock.factor,
               voice.usPerSample,
               release,
               env.segmentRate[4],
               voice.envLast[index],
               env.level[4],
               int32_t(clock.start),
               nullptr,
               0};
    return EnvelopeCourse::Release;
  }
  // Time only grows within the stretch: what holds at its start and end holds between them.
  const int held = heldSegment(env, clock.at(0));
  if (held == 4) {
    *steady = voice.envLast[index] = env.level[3];
    return EnvelopeCourse::Steady;
  }
  if (held != heldSegment(env, clock.at(count - 1)) || env.curve == nullptr ||
      env.curveLength < 2 || !countable) {
    return EnvelopeCourse::Other;
  }
  const Segment seg = segmentOf(env, held);
  *course = {clock.factor, voice.usPerSample,    seg.start, seg.rate,       seg.from,
             seg.to,       int32_t(clock.start), env.curve, env.curveLength};
  return EnvelopeCourse::Segment;
}

bool evaluateEnvelope(Voice& voice, int index, int32_t first, int32_t count, float* out, int stride,
                      float* steady) {
  SegmentCourse course;
  const EnvelopeCourse kind = planEnvelope(voice, index, first, count, steady, &course);
  if (kind == EnvelopeCourse::Steady) return true;
  const EnvelopeState& env = voice.envStates[index];
  const StretchClock clock = clockOf(voice, env, first);

  if (voice.state == VoiceReleased) {
    const float release = float(env.releaseTime);
    const float from = voice.envLast[index];
    const float slope = env.level[4] - from;
    for (int32_t k = 0; k < count; ++k) {
      const float g = clock.at(k);
      // Written so that a time that is not a number ends the release too.
      out[k * stride] = !(g < release) ? 0.0f : slope * g * env.segmentRate[4] + from;
    }
    return false;
  }

  float last = 0.0f;  // count is at least 1 here
  if (kind == EnvelopeCourse::Segment) {
    last = segmentRun(env, {course.start, course.from, course.to, course.rate}, course.factor,
                      course.usPerSample, course.firstSample, count, out, stride);
  } else {
    // Time only grows within the stretch: what holds at its start and end holds between them.
    const int held = heldSegment(env, clock.at(0));
    if (held != heldSegment(env, clock.at(count - 1))) {
      for (int32_t k = 0; k < count; ++k)
        out[k * stride] = last = heldValue(env, clock.at(k));
    } else {
      const Segment seg = segmentOf(env, held);
      for (int32_t k = 0; k < count; ++k)
        out[k * stride] = last = segmentValue(env, seg, clock.at(k));
    }
  }
  voice.envLast[index] = last;
  return false;
}
