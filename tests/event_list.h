// An event list as a host builds it, with room for any number of events fixed up front, so that
// filling it again for each block needs no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vst/aeffect.h"

struct TestMidi {
  int32_t deltaFrames;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};

class EventList {
 public:
  explicit EventList(size_t room)
      : events_(room),
        bytes_(offsetof(VstEvents, events) + room * sizeof(VstEvent*) + sizeof(VstEvents)) {}

  // Fills the list with the messages; an event of another type where type says so.
  EventList& set(const TestMidi* messages, size_t count, int32_t type = kVstMidiType) {
    if (count > events_.size()) count = events_.size();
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
    const int32_t numEvents = static_cast<int32_t>(count);
    std::memcpy(bytes_.data() + offsetof(VstEvents, numEvents), &numEvents, sizeof numEvents);
    return *this;
  }
  EventList& set(const std::vector<TestMidi>& messages) {
    return set(messages.data(), messages.size());
  }

  // Replaces the pointer of entry i, e.g. by null, as a faulty host might send.
  void setPointer(size_t i, VstEvent* event) {
    std::memcpy(bytes_.data() + offsetof(VstEvents, events) + i * sizeof event, &event,
                sizeof event);
  }

  VstEvents* get() { return reinterpret_cast<VstEvents*>(bytes_.data()); }

 private:
  std::vector<VstMidiEvent> events_;
  // Raw bytes: the pointer array runs past the two entries the record declares. Allocated as
  // pointers so that the record is suitably aligned.
  struct Bytes {
    explicit Bytes(size_t size) : storage((size + sizeof(void*) - 1) / sizeof(void*)) {}
    uint8_t* data() { return reinterpret_cast<uint8_t*>(storage.data()); }
    std::vector<void*> storage;
  } bytes_;
};
