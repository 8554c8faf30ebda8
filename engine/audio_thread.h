// The mark of functions that run on the host's audio thread. They allocate nothing, take no lock
// and call nothing that can block; everything they call must keep to the same rules.
#pragma once

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define KESTRUNE_REALTIME_CHECKED 1
#endif
#endif

#if defined(KESTRUNE_REALTIME_CHECKED)
// Placed after a function's parameter list (and noexcept), where a function type attribute goes.
// Built with the realtime sanitizer, every call the marked functions make is checked while they
// run, and a blocking one is reported.
#define KESTRUNE_AUDIO_THREAD [[clang::nonblocking]]
#else
#define KESTRUNE_AUDIO_THREAD
#endif
