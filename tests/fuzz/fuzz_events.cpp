// processEvents and processReplacing with the event lists a host, faulty or not, may send: any
// count, type, byteSize and offset (negative, past the block), null entries, lists longer than
// the queue, controller and bend values anywhere, blocks of any length. Every sample finite.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/host/vst_host.h"

namespace {

constexpr int32_t kLongestBlock = 2048;
constexpr uint32_t kLongestBurst = 4096;
constexpr int kMostOperations = 256;
// Frames rendered per input at most, so that one input stays quick.
constexpr int64_t kFrameBudget = 4096;

// One event list with its records, held for the processEvents call that reads it.
class EventList {
 public:
  explicit EventList(size_t count) : events_(count), pointers_(count + 2) {}

  VstMidiEvent& event(size_t i) { return events_[i]; }
  void point(size_t i, bool null) {
    pointers_[i + 2] = null ? nullptr : reinterpret_cast<VstEvent*>(&events_[i]);
  }
  // The record is numEvents, reserved, then the pointers, laid out as the interface has it.
  VstEvents* record(int32_t numEvents) {
    static_assert(offsetof(VstEvents, events) == 2 * sizeof(void*),
                  "the pointers follow two words");
    std::memcpy(&pointers_[0], &numEvents, sizeof numEvents);
    pointers_[1] = nullptr;
    return reinterpret_cast<VstEvents*>(pointers_.data());
  }

 private:
  std::vector<VstMidiEvent> events_;
  std::vector<void*> pointers_;
};

int32_t countAs(uint8_t form, int32_t count) {
  switch (form % CountFormCount) {
    case CountNegative:
      return -count;
    case CountZero:
      return 0;
    default:
      return count;
  }
}

void sendList(HostedEffect& effect, ByteReader& in) {
  const size_t count = in.u8();
  EventList list(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t kind = in.u8() % EventKindCount;
    VstMidiEvent& event = list.event(i);
    event = VstMidiEvent{};
    event.type = kind == EventSysEx ? kVstSysExType : kind == EventOther ? in.i32() : kVstMidiType;
    event.deltaFrames = in.i32();
    const int32_t byteSize = in.i32();
    event.byteSize = byteSize != 0 ? byteSize : int32_t(sizeof(VstMidiEvent));
    in.read(event.midiData, 3);
    list.point(i, kind == EventNull);
  }
  const int32_t numEvents = countAs(in.u8(), int32_t(count));
  effect.dispatch(effProcessEvents, 0, 0, list.record(numEvents));
}

void sendBurst(HostedEffect& effect, ByteReader& in) {
  const uint32_t count = in.u16() % (kLongestBurst + 1);
  const uint8_t status = in.u8();
  const uint8_t firstNote = in.u8();
  const uint32_t firstDelta = uint32_t(in.i32());
  const uint32_t step = in.u8();
  EventList list(count);
  for (uint32_t i = 0; i < count; ++i) {
    VstMidiEvent& event = list.event(i);
    event = VstMidiEvent{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = int32_t(firstDelta + i * step);
    event.midiData[0] = char(status);
    event.midiData[1] = char((firstNote + i) & 0x7F);
    event.midiData[2] = char(i % 2 == 0 ? 100 : 0);
    list.point(i, false);
  }
  effect.dispatch(effProcessEvents, 0, 0, list.record(int32_t(count)));
}

void play(const uint8_t* data, size_t size, Trace& trace) {
  ByteReader in(data, size);
  auto effect = startEffect();
  effect->dispatch(effSetProgram, 0, in.u8() % std::max(effect->effect()->numPrograms, 1));

  bool suspended = false;
  int64_t budget = kFrameBudget;
  for (int op = 0; op < kMostOperations && !in.empty() && budget > 0; ++op) {
    switch (in.u8() % EventOpCount) {
      case EventOpSend:
        sendList(*effect, in);
        break;
      case EventOpBurst:
        sendBurst(*effect, in);
        break;
      case EventOpProcess: {
        int32_t frames = int16_t(in.u16());
        if (frames > kLongestBlock) frames %= kLongestBlock + 1;
        renderChecked(*effect, frames, trace, suspended);
        budget -= std::max(frames, int32_t(1));
        break;
      }
      case EventOpSuspend:
        suspended = in.u8() == 0;
        if (suspended) {
          effect->suspend();
        } else {
          effect->resume();
        }
        break;
    }
  }
  effect->resume();
  renderChecked(*effect, kFuzzBlock, trace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  playTwice(data, size, play);
  return 0;
}
