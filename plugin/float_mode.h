// The floating-point mode the audio thread renders in. Decaying filter and chorus tails pass
// through denormal numbers, which cost many times a normal operation on common processors; with
// flush-to-zero and denormals-are-zero they become exact zeros instead, inaudibly. The host's own
// mode (and its sticky exception flags) is put back on return, since the thread is the host's.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "engine/audio_thread.h"

class AudioFloatMode {
 public:
  AudioFloatMode() noexcept KESTRUNE_AUDIO_THREAD : saved_(read()) { write(kRenderMode); }
  ~AudioFloatMode() KESTRUNE_AUDIO_THREAD { write(saved_); }
  AudioFloatMode(const AudioFloatMode&) = delete;
  AudioFloatMode& operator=(const AudioFloatMode&) = delete;

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
  // Every exception masked, round to nearest, flush-to-zero (bit 15) and denormals-are-zero
  // (bit 6): the whole control word, so a host that unmasked exceptions or changed the rounding
  // cannot change what the engine computes.
  static constexpr uint64_t kRenderMode = 0x1F80u | 0x8000u | 0x0040u;
  static uint64_t read() noexcept KESTRUNE_AUDIO_THREAD {
    return _mm_getcsr();
  }
  static void write(uint64_t mode) noexcept KESTRUNE_AUDIO_THREAD {
    _mm_setcsr(static_cast<unsigned>(mode));
  }
#elif defined(__aarch64__)
  // Round to nearest, no trapping, flush-to-zero (bit 24), which on this architecture also
  // treats denormal inputs as zero.
  static constexpr uint64_t kRenderMode = uint64_t(1) << 24;
  static uint64_t read() noexcept KESTRUNE_AUDIO_THREAD {
    uint64_t mode;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(mode));
    return mode;
  }
  static void write(uint64_t mode) noexcept KESTRUNE_AUDIO_THREAD {
    __asm__ __volatile__("msr fpcr, %0" : : "r"(mode));
  }
#else
  // Elsewhere the mode stays the host's: denormals are slow there, never wrong.
  static constexpr uint64_t kRenderMode = 0;
  static uint64_t read() noexcept KESTRUNE_AUDIO_THREAD {
    return 0;
  }
  static void write(uint64_t /*mode*/) noexcept KESTRUNE_AUDIO_THREAD {}
#endif

 private:
  uint64_t saved_;
};
