// A VST 2 host's event list as the instrument's queue takes it: the one piece of MIDI intake that
// knows the VST 2 record, kept with the VST 2 door.
#pragma once

#include "plugin/midi_intake.h"
#include "vst/aeffect.h"

// Hands the list's MIDI events to sink, in list order; other kinds and missing entries are passed
// over.
void queueEvents(const VstEvents& list, MidiSink& sink) noexcept KESTRUNE_AUDIO_THREAD;
