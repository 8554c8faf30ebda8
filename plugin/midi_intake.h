// MIDI intake without the engine: the queue's record and the sink a door queues messages into, and
// what applying one record does to the channel records. The engine call it makes goes to a target
// the instrument supplies; the walk through a block is block_loop.h's.
#pragma once

#include <cstdint>

#include "engine/audio_thread.h"
#include "engine/midi_channel.h"

struct MidiQueueEntry {
  int32_t deltaFrames;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};

// The queue's room unless a door asks for more: a block holds more events only when a host sends
// them, and what does not fit is applied where it stands (Instrument::queueMidi).
constexpr int32_t kDefaultQueueCapacity = 1024;

// Takes MIDI messages at frame offsets into the coming block, in the order they come.
class MidiSink {
 public:
  virtual void queueMidi(int32_t frame, uint8_t status, uint8_t data1,
                         uint8_t data2) noexcept KESTRUNE_AUDIO_THREAD = 0;

 protected:
  ~MidiSink() = default;
};

// Receives the engine calls that applying a record makes.
class MidiTarget {
 public:
  virtual void midiEvent(int16_t kind, int16_t data1,
                         int16_t data2) noexcept KESTRUNE_AUDIO_THREAD = 0;
  // The voices of key stop within a few milliseconds, as all sound off on channel asks.
  virtual void silenceKey(int channel, int key) noexcept KESTRUNE_AUDIO_THREAD = 0;

 protected:
  ~MidiTarget() = default;
};

// Updates the channel record the status byte names and passes the event on to target.
void applyMidiRecord(MidiChannelState (&channels)[kMidiChannelCount], const MidiQueueEntry& record,
                     MidiTarget& target) noexcept KESTRUNE_AUDIO_THREAD;
