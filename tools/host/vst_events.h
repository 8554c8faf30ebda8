// The event list a VST 2 host hands to effProcessEvents, built as a host builds it: room for the
// events is made up front, so that filling the list again for each block needs no memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vst/aeffect.h"

// A MIDI message placed in the next block.
struct MidiMessage {
  int32_t deltaFrames;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};

class VstEventList {
 public:
  explicit VstEventList(size_t room = 1) { reserve(room); }

  // Makes room for lists of up to count events.
  void reserve(size_t count) {
    count = std::max<size_t>(count, 1);
    if (events_.size() < count) events_.resize(count);
    // The record declares room for two pointers; never hand out less than the declared size.
    const size_t bytes =
        std::max(offsetof(VstEvents, events) + count * sizeof(VstEvent*), sizeof(VstEvents));
    const size_t words = (bytes + sizeof(void*) - 1) / sizeof(void*);
    if (storage_.size() < words) storage_.resize(words);
  }

  // Fills the list with as many of the messages as it has room for: MIDI events, or events of
  // another type where type says so.
  VstEventList& set(const MidiMessage* messages, size_t count, int32_t type = kVstMidiType) {
    count = std::min(count, events_.size());
    for (size_t i = 0; i < count; ++i) {
      VstMidiEvent& event = events_[i];
      event = VstMidiEvent{};
      event.type = type;
      event.byteSize = sizeof(VstMidiEvent);
      event.deltaFrames = messages[i].deltaFrames;
      event.midiData[0] = static_cast<char>(messages[i].status);
      event.midiData[1] = static_cast<char>(messages[i].data1);
      event.midiData[2] = static_cast<char>(messages[i].data2);
      setPointer(i, reinterpret_cast<VstEvent*>(&event));
    }
    const auto numEvents = static_cast<int32_t>(count);
    const intptr_t reserved = 0;
    std::memcpy(bytes() + offsetof(VstEvents, numEvents), &numEvents, sizeof numEvents);
    std::memcpy(bytes() + offsetof(VstEvents, reserved), &reserved, sizeof reserved);
    return *this;
  }
  VstEventList& set(const std::vector<MidiMessage>& messages) {
    return set(messages.data(), messages.size());
  }

  // Replaces the pointer of entry i, e.g. by null, as a faulty host might send.
  void setPointer(size_t i, VstEvent* event) {
    std::memcpy(bytes() + offsetof(VstEvents, events) + i * sizeof event, &event, sizeof event);
  }

  VstEvents* get() { return reinterpret_cast<VstEvents*>(storage_.data()); }

 private:
  // The record is written byte-wise: its pointer array runs past the two entries it declares,
  // which the interface allows and the language would not. Held as pointers so that the record
  // is suitably aligned.
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(storage_.data()); }

  std::vector<VstMidiEvent> events_;
  std::vector<void*> storage_;
};
