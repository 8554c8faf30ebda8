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
// run, and a blocking one is reported. That build also checks them as it compiles: a marked
// function may call only marked functions, or ones whose bodies the compiler sees and finds
// keeping to the rules, so a call that could block fails the build before any test runs.
#define KESTRUNE_AUDIO_THREAD [[clang::nonblocking]]
// The exceptions, each between these two and nowhere else: in the CLAP and VST 3 doors, the
// host's own event lists, parameter queues and callbacks, and the CLAP value conversions a block's
// events make, which the allocation-counting and sanitizer tests run instead; a CLAP flush the
// host makes on its main thread while the plug-in is inactive; a parameter's text formatted for a
// host that asks on its audio thread. The pair lifts the compile-time check alone.
#define KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN \
  _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wfunction-effects\"")
#define KESTRUNE_AUDIO_THREAD_EXCEPTION_END _Pragma("clang diagnostic pop")
#else
#define KESTRUNE_AUDIO_THREAD
#define KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
#define KESTRUNE_AUDIO_THREAD_EXCEPTION_END
#endif
