// The CLAP module through clap_entry, driven by a host that calls in any order: activation at any
// rate and largest block, processing started and stopped, blocks of any length with events of
// any kind, time, size field, key, channel, port, id and value, flushes, values and texts, state
// streams saved, cut, edited or made up and handed over in pieces, presets by any key. Every
// sample of an accepted block is written and finite, values stay in their ranges, texts end
// within the host's room, and a refused state changes nothing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/clap_host/clap_host.h"

namespace {

constexpr int kMostOperations = 128;
// Each new rate rebuilds every table, at the highest rates a costly affair.
constexpr int kMostActivations = 4;
constexpr uint32_t kLongestBlock = 2048;
constexpr int64_t kFrameBudget = 4096;
constexpr size_t kLongestText = 63;
constexpr size_t kLongestStateBytes = 512;
constexpr size_t kEventBody = 32;
// The 24 of the table and the program.
constexpr int32_t kParameterIds = 25;

const ClapModule& module() {
  static const ClapModule loaded(KESTRUNE_CLAP_MODULE);
  if (!loaded.ok()) fuzzFailure(loaded.error().c_str());
  return loaded;
}

// Any event the host could send, in room for the largest record, so that a size field claiming
// more than the record is still read within the list.
union AnyEvent {
  clap_event_header_t header;
  clap_event_note_t note;
  clap_event_midi_t midi;
  clap_event_param_value_t param;
  uint8_t bytes[sizeof(clap_event_header_t) + kEventBody];
};

void readEvent(ByteReader& in, ClapEventList& list) {
  AnyEvent e;
  std::memset(&e, 0, sizeof e);
  const uint8_t kind = in.u8() % ClapKindCount;
  e.header.time = in.u16();
  const uint8_t form = in.u8() % SizeFormCount;
  uint32_t own = sizeof(clap_event_header_t);
  switch (kind) {
    case ClapKindNoteOn:
    case ClapKindNoteOff:
    case ClapKindChoke:
      e.header.type = kind == ClapKindNoteOn    ? kClapEventNoteOn
                      : kind == ClapKindNoteOff ? kClapEventNoteOff
                                                : kClapEventNoteChoke;
      e.note.note_id = -1;
      e.note.key = readSmall(in);
      e.note.channel = readSmall(in);
      e.note.port_index = readSmall(in);
      e.note.velocity = readValue(in);
      own = sizeof e.note;
      break;
    case ClapKindMidi:
      e.header.type = kClapEventMidi;
      e.midi.port_index = in.u8();
      in.read(e.midi.data, sizeof e.midi.data);
      own = sizeof e.midi;
      break;
    case ClapKindParam:
      e.header.type = kClapEventParamValue;
      e.param.param_id = clap_id(readIndex(in, kParameterIds));
      e.param.note_id = -1;
      e.param.port_index = e.param.channel = e.param.key = -1;
      e.param.value = readValue(in);
      own = sizeof e.param;
      break;
    default:
      e.header.space_id = in.u16();
      e.header.type = in.u16();
      in.read(e.bytes + sizeof e.header, kEventBody);
      own = sizeof e;
      break;
  }
  switch (form) {
    case SizeShort:
      e.header.size = own - 1;
      break;
    case SizeHeader:
      e.header.size = sizeof e.header;
      break;
    case SizeLonger:
      e.header.size = sizeof e;
      break;
    default:
      e.header.size = own;
      break;
  }
  list.raw(&e, sizeof e);
}

class Session {
 public:
  Session(ByteReader& in, Trace& trace) : in_(in), trace_(trace), plugin_(module()) {
    if (!plugin_.ok()) fuzzFailure(plugin_.error().c_str());
  }

  void run() {
    for (int op = 0; op < kMostOperations && !in_.empty() && budget_ > 0; ++op)
      step(in_.u8() % ClapOpCount);
    // Whatever came before, a host that starts properly gets sound.
    plugin_.stopProcessing();
    if (!plugin_.activate(48000.0, 256) || !plugin_.startProcessing())
      fuzzFailure("a proper start after the sequence was refused");
    events_.clear();
    events_.noteOn(0, 60, 0.8);
    FUZZ_CHECK(render(256) == kClapProcessContinue);
    checkValues();
  }

 private:
  void step(uint8_t op) {
    switch (op) {
      case ClapOpActivate: {
        const double rate = readValue(in_);
        const uint32_t largest = in_.u16();
        if (activations_++ < kMostActivations) {
          // An active plug-in refuses a second activation and keeps its rate.
          const bool wasActive = active_;
          active_ = plugin_.activate(rate, largest);
          if (active_ && !wasActive) rate_ = rate;
        }
        break;
      }
      case ClapOpDeactivate:
        plugin_.deactivate();
        active_ = false;
        break;
      case ClapOpStart:
        plugin_.startProcessing();
        break;
      case ClapOpStop:
        plugin_.stopProcessing();
        break;
      case ClapOpReset:
        plugin_.plugin()->reset(plugin_.plugin());
        break;
      case ClapOpProcess: {
        const uint32_t frames = in_.u16() % (kLongestBlock + 1);
        readEvents();
        render(frames);
        budget_ -= std::max<int64_t>(frames, 1);
        break;
      }
      case ClapOpFlush:
        readEvents();
        plugin_.flush(events_);
        break;
      case ClapOpValue:
        values();
        break;
      case ClapOpTextToValue: {
        const clap_id id = clap_id(readIndex(in_, kParameterIds));
        const std::string text = readText(in_, kLongestText);
        double value = NAN;
        if (plugin_.textValue(id, text, value)) checkInRange(id, value);
        break;
      }
      case ClapOpStateRoundTrip: {
        const size_t piece = in_.u8();
        std::vector<uint8_t> saved, again;
        FUZZ_CHECK(plugin_.saveState(saved));
        FUZZ_CHECK(plugin_.loadState(saved, piece));
        FUZZ_CHECK(plugin_.saveState(again));
        FUZZ_CHECK(again == saved);
        break;
      }
      case ClapOpStateEdited: {
        const uint8_t offset = in_.u8();
        const uint8_t flip = in_.u8();
        const int32_t change = in_.i32();
        const size_t piece = in_.u8();
        std::vector<uint8_t> bytes;
        FUZZ_CHECK(plugin_.saveState(bytes));
        if (!bytes.empty()) bytes[offset % bytes.size()] ^= flip;
        const int64_t length = std::clamp<int64_t>(int64_t(bytes.size()) + change % 64, 0,
                                                   int64_t(kLongestStateBytes));
        bytes.resize(size_t(length), flip);
        load(bytes, piece);
        break;
      }
      case ClapOpStateBytes: {
        std::vector<uint8_t> bytes(in_.u16() % (kLongestStateBytes + 1));
        in_.read(bytes.data(), bytes.size());
        load(bytes, 0);
        break;
      }
      case ClapOpPreset: {
        const uint32_t kind = in_.u8() % 3;
        const std::string key = readText(in_, kLongestText);
        const auto* load = plugin_.extension<clap_plugin_preset_load_t>(kClapExtPresetLoad);
        FUZZ_CHECK(load != nullptr);
        load->from_location(plugin_.plugin(), kind,
                            kind == kClapPresetLocationFile ? "/nowhere" : nullptr, key.c_str());
        break;
      }
    }
  }

  void readEvents() {
    events_.clear();
    const size_t count = in_.u8();
    for (size_t i = 0; i < count && !in_.empty(); ++i)
      readEvent(in_, events_);
  }

  // One block into buffers of exactly frames samples, on the heap where a write past them is
  // seen. Not a number marks what an accepted block has to replace.
  clap_process_status render(uint32_t frames) {
    std::vector<float> left(frames, NAN), right(frames, NAN);
    const clap_process_status status = plugin_.process(left.data(), right.data(), frames, events_);
    if (status == kClapProcessError) return status;
    checkSamples(left.data(), right.data(), frames, rate_);
    trace_.insert(trace_.end(), left.begin(), left.end());
    trace_.insert(trace_.end(), right.begin(), right.end());
    plugin_.clearNews();
    return status;
  }

  // A refused stream leaves the state as it was.
  void load(const std::vector<uint8_t>& bytes, size_t piece) {
    std::vector<uint8_t> before, after;
    FUZZ_CHECK(plugin_.saveState(before));
    if (plugin_.loadState(bytes, piece)) return;
    FUZZ_CHECK(plugin_.saveState(after));
    FUZZ_CHECK(after == before);
  }

  void checkInRange(clap_id id, double value) {
    clap_param_info_t info = {};
    FUZZ_CHECK(plugin_.parameterInfo(id, info));
    FUZZ_CHECK(std::isfinite(value) && value >= info.min_value && value <= info.max_value);
  }

  // A value and its text in a room of the size given; the text reads back as a value in range.
  void values() {
    const clap_id id = clap_id(readIndex(in_, kParameterIds));
    const double value = readValue(in_);
    const uint32_t room = in_.u8();
    const auto* params = plugin_.extension<clap_plugin_params_t>(kClapExtParams);
    FUZZ_CHECK(params != nullptr);
    double now = NAN;
    if (params->get_value(plugin_.plugin(), id, &now)) checkInRange(id, now);
    std::unique_ptr<char[]> text(new char[room + 1]);
    std::memset(text.get(), 0x7F, room + 1);
    if (!params->value_to_text(plugin_.plugin(), id, value, text.get(), room)) return;
    FUZZ_CHECK(room > 0 && strnlen(text.get(), room) < room);
    FUZZ_CHECK(text[room] == 0x7F);
    double back = NAN;
    if (params->text_to_value(plugin_.plugin(), id, text.get(), &back)) checkInRange(id, back);
  }

  void checkValues() {
    for (uint32_t i = 0; i < plugin_.parameterCount(); ++i) {
      clap_param_info_t info = {};
      FUZZ_CHECK(plugin_.parameterInfo(i, info));
      const double value = plugin_.value(info.id);
      checkInRange(info.id, value);
      trace_.push_back(float(value));
      const std::string text = plugin_.valueText(info.id, value);
      trace_.insert(trace_.end(), text.begin(), text.end());
    }
  }

  ByteReader& in_;
  Trace& trace_;
  ClapInstance plugin_;
  ClapEventList events_;
  int activations_ = 0;
  int64_t budget_ = kFrameBudget;
  bool active_ = false;
  double rate_ = 0.0;  // of the activation in force
};

void play(const uint8_t* data, size_t size, Trace& trace) {
  ByteReader in(data, size);
  Session(in, trace).run();
}

}  // namespace

// Loaded before the first input, so that libFuzzer counts the module's coverage from the start.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  module();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  playTwice(data, size, play);
  return 0;
}
