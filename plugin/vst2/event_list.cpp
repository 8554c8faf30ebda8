// The VST 2 event list read as the host lays it out.
#include "plugin/vst2/event_list.h"

#include <cstddef>
#include <cstring>

namespace {

// Event i of a list. The list's pointer array runs past the two entries the record declares, so
// the pointers are read from their byte positions rather than through the declared array.
const VstEvent* eventAt(const VstEvents& list, int32_t i) noexcept KESTRUNE_AUDIO_THREAD {
  const VstEvent* event = nullptr;
  std::memcpy(&event,
              reinterpret_cast<const char*>(&list) + offsetof(VstEvents, events) +
                  size_t(i) * sizeof(VstEvent*),
              sizeof event);
  return event;
}

}  // namespace

void queueEvents(const VstEvents& list, MidiSink& sink) noexcept {
  for (int32_t i = 0; i < list.numEvents; ++i) {
    const VstEvent* event = eventAt(list, i);
    if (event == nullptr || event->type != kVstMidiType) continue;
    const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
    sink.queueMidi(midi->deltaFrames, uint8_t(midi->midiData[0]), uint8_t(midi->midiData[1]),
                   uint8_t(midi->midiData[2]));
  }
}
