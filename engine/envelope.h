// The five-level envelopes of a voice: S-shaped held segments with key follow, a straight
// release from the value reached.
#pragma once

#include "engine/audio_thread.h"
#include "engine/engine_state.h"

// Entry j = 0.5 * (sinf(j * step - pi/2) + 1) with step = float(pi / length).
void buildCurveTable(float* curve, int length);

// Fills voice.envStates[index] from an already adjusted spec; answers 1 and does nothing when
// index is not below voice.envCount, else 0.
int startEnvelope(Voice& voice, const EnvelopeSpec& spec, int index, const float* curve,
                  int curveLength) KESTRUNE_AUDIO_THREAD;

// Has the voice's volume envelope fall from where it stands to silence within microseconds of the
// voice's own time, whatever the key's follow, as a release of that length would; the caller
// releases the voice (which restarts its time) right after.
void fadeVolume(Voice& voice, int32_t microseconds) KESTRUNE_AUDIO_THREAD;

// Writes count samples of every envelope of the voice into voice.envOut, starting at its
// sampleCount (which the caller advances).
void runEnvelopes(Voice& voice, int count) KESTRUNE_AUDIO_THREAD;

// One envelope of the voice for count samples from first samples past its sampleCount: the
// values runEnvelopes writes, and like it keeping a held voice's last value for its release.
// Where the whole stretch holds one value (the sustain, a finished release, a silent voice)
// answers true with that value in *steady and writes nothing; otherwise answers false with the
// values written to out with the given stride. Each segment is chosen once where the stretch
// lies within it.
bool evaluateEnvelope(Voice& voice, int index, int32_t first, int32_t count, float* out, int stride,
                      float* steady) KESTRUNE_AUDIO_THREAD;

// What one envelope of a voice does through a stretch, for paths that work out several voices
// at once. With g = factor * (float(firstSample + k) * usPerSample) at sample k of the stretch,
// exactly as evaluateEnvelope computes it:
//   a held segment:  x = max((g - start) * rate, 0),  u = x * curveLength,
//                    c = u < curveLength - 1 ? the curve read linearly at u : 1,
//                    value = (to - from) * c + from;
//   a release:       value = g < start ? (to - from) * g * rate + from : 0.
struct SegmentCourse {
  float factor, usPerSample, start, rate, from, to;
  int32_t firstSample;  // the stretch's first sample past the note's start (below 2^31)
  const float* curve;   // a held segment's, of at least two entries
  int32_t curveLength;
};

enum class EnvelopeCourse {
  Steady,   // one value throughout, in *steady; envLast kept as evaluateEnvelope keeps it
  Segment,  // one held segment throughout, in *course; the caller writes the last value to
            // envLast
  Release,  // a release under way, in *course
  Other,    // anything else (a segment's end inside the stretch): evaluateEnvelope
};

EnvelopeCourse planEnvelope(Voice& voice, int index, int32_t first, int32_t count, float* steady,
                            SegmentCourse* course) KESTRUNE_AUDIO_THREAD;
