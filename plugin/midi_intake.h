// MIDI intake without the engine: the event queue filled from the host's event lists, and what
// applying one record does to the channel records. The engine call it makes goes to a target the
// instrument supplies; the walk through a block is block_loop.h's.
#pragma once

#include <cstdint>

#include "engine/midi_channel.h"
#include "plugin/handshake_wait.h"
#include "vst/aeffect.h"

struct MidiQueueEntry {
  int32_t deltaFrames;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};

constexpr int32_t kInitialQueueCapacity = 1024;
// Room added whenever the queue grows, so that a list only slightly longer does not regrow it.
constexpr int32_t kQueueHeadroom = 32;

// Appends the list's MIDI events, in list order, to the queue. A list that does not fit grows the
// queue to the records already queued plus the list plus headroom, keeping the queued records;
// this is the only allocation on the audio thread. If the memory cannot be had, what fits is kept.
void queueEvents(MidiQueueEntry*& queue, int32_t& count, int32_t& capacity,
                 const VstEvents& list) noexcept KESTRUNE_AUDIO_THREAD;

// Receives the engine calls that applying a record makes.
class MidiTarget {
 public:
  virtual void midiEvent(int16_t kind, int16_t data1,
                         int16_t data2) noexcept KESTRUNE_AUDIO_THREAD = 0;

 protected:
  ~MidiTarget() = default;
};

// Updates the channel record the status byte names and passes the event on to target.
void applyMidiRecord(MidiChannelState (&channels)[kMidiChannelCount], const MidiQueueEntry& record,
                     MidiTarget& target) noexcept KESTRUNE_AUDIO_THREAD;
