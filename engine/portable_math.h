// Sine, cosine, arctangent and powers of two with the same bits on every platform. The C libraries'
// float functions part in the last bit for about one argument in a hundred, and the wave tables,
// the filter coefficients and the phases that run on them carry such bits into the sound: the same
// patch would play differently on Linux and on Windows. These work in double precision from
// polynomials and IEEE operations alone (the engine is built without contraction), so that each
// result is the correctly rounded value for all but the rarest arguments.
#pragma once

#include "engine/audio_thread.h"

double portableSin(double x);
double portableCos(double x) KESTRUNE_AUDIO_THREAD;
double portableAtan(double x);
double portableExp2(double x) KESTRUNE_AUDIO_THREAD;

inline float portableSin(float x) {
  return float(portableSin(double(x)));
}
inline float portableCos(float x) KESTRUNE_AUDIO_THREAD {
  return float(portableCos(double(x)));
}
inline float portableAtan(float x) {
  return float(portableAtan(double(x)));
}
inline float portableExp2(float x) KESTRUNE_AUDIO_THREAD {
  return float(portableExp2(double(x)));
}
