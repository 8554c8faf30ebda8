// The mark of functions that run on the host's audio thread. They allocate nothing, take no lock
// and call nothing that can block; everything they call must keep to the same rules.
#pragma once

#include "platform/system.h"

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define KESTRUNE_REALTIME_CHECKED 1
#endif
#endif

#if defined(KESTRUNE_REALTIME_CHECKED)
#include <sanitizer/rtsan_interface.h>
// Placed after a function's parameter list (and noexcept), where a function type attribute goes.
// Built with the realtime sanitizer, every call the marked functions make is checked while they
// run, and a blocking one is reported.
#define KESTRUNE_AUDIO_THREAD [[clang::nonblocking]]
#else
#define KESTRUNE_AUDIO_THREAD
#endif

// The one wait the audio thread may make: the zero-length yield of the busy handshake, while the
// user interface finishes a change. Yielding gives the processor away without sleeping on
// anything, so it is exempt from the checks that hold everywhere else on that thread.
inline void permittedWait() noexcept KESTRUNE_AUDIO_THREAD {
#if defined(KESTRUNE_REALTIME_CHECKED)
  __rtsan::ScopedDisabler permitted;
#endif
  yieldThread();
}
