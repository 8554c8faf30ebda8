// The one wait the audio thread may make, beside the mark of its functions (engine/audio_thread.h).
#pragma once

#include "engine/audio_thread.h"
#include "platform/system.h"

#if defined(KESTRUNE_REALTIME_CHECKED)
#include <sanitizer/rtsan_interface.h>
#endif

// The zero-length yield of the busy handshake, while the user interface finishes a change.
// Yielding gives the processor away without sleeping on anything, so it is exempt from the checks
// that hold everywhere else on that thread.
inline void permittedWait() noexcept KESTRUNE_AUDIO_THREAD {
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
#if defined(KESTRUNE_REALTIME_CHECKED)
  __rtsan::ScopedDisabler permitted;
#endif
  yieldThread();
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}
