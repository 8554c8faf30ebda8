// What a patch may hold and how loud it can then sound: the ranges a loaded record is confined
// to, and the bound on every sample that follows from them. The parameters' own ranges are the
// parameter table's.
#pragma once

#include "engine/audio_thread.h"
#include "engine/patch_record.h"

// Confines every field of patch to the range where the engine is stable and that holds every
// value the bank and the knobs produce, which stay as they are to the bit.
void confinePatch(PatchRecord& patch) KESTRUNE_AUDIO_THREAD;

// The largest magnitude any sample rendered at the rate can have, whatever patch was loaded and
// whatever is played through the doors' MIDI controllers; infinity for a rate above
// kGainCeilingRate, where the high-pass is not stable at its lowest cutoffs. The shaper does not
// bound it: past its table it goes on in a straight line, so that the bound follows from the
// loudest bus the voices can make.
float loudestSample(float rate);
