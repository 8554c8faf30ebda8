// The mark of functions that run on the host's audio thread. They allocate nothing, take no lock
// and call nothing that can block; everything they call must keep to the same rules.
#pragma once

// Placed after a function's parameter list (and noexcept), where a function type attribute goes,
// so that a realtime checker can be switched on here without touching the declarations.
#define KESTRUNE_AUDIO_THREAD
