// The VST 3 bundle through GetPluginFactory and our VST 3 host, driven by a host that calls in any
// order: setup at any rate, largest block and sample size, activation and processing switched on
// and off, blocks of any length with notes and parameter points of any offset, bus, pitch,
// channel, id and value, values, texts and MIDI mappings, state streams saved, cut, edited or
// made up and handed over in pieces. Every sample of an accepted block is written and finite,
// values stay normalised, texts end within their field, and a refused state changes nothing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/vst3_host/vst3_host.h"

namespace {

constexpr int kMostOperations = 128;
// Each new rate rebuilds every table, at the highest rates a costly affair.
constexpr int kMostSetups = 4;
constexpr int32_t kLongestBlock = 2048;
constexpr int64_t kFrameBudget = 4096;
constexpr size_t kLongestText = 63;
constexpr size_t kLongestStateBytes = 512;
constexpr size_t kTextRoom = sizeof(vst3::String128) / sizeof(vst3::Utf16);
constexpr double kStartRate = 44100.0;

const Vst3Module& module() {
  static const Vst3Module loaded(KESTRUNE_VST3_BUNDLE);
  if (!loaded.ok()) fuzzFailure(loaded.error().c_str());
  return loaded;
}

class Session {
 public:
  Session(ByteReader& in, Trace& trace) : in_(in), trace_(trace), plugin_(module()) {
    if (!plugin_.ok()) fuzzFailure(plugin_.error().c_str());
    count_ = plugin_.controller()->getParameterCount();
  }

  void run() {
    for (int op = 0; op < kMostOperations && !in_.empty() && budget_ > 0; ++op)
      step(in_.u8() % Vst3OpCount);
    // Whatever came before, a host that starts properly gets sound.
    plugin_.processor()->setProcessing(0);
    plugin_.component()->setActive(0);
    if (!plugin_.start(48000.0, 256)) fuzzFailure("a proper start after the sequence was refused");
    rate_ = 48000.0;
    block_.clear();
    block_.noteOn(0, 60, 0.8f);
    FUZZ_CHECK(render(256) == vst3::kResultOk);
    checkValues();
  }

 private:
  void step(uint8_t op) {
    vst3::IAudioProcessor& processor = *plugin_.processor();
    vst3::IComponent& component = *plugin_.component();
    vst3::IEditController& controller = *plugin_.controller();
    switch (op) {
      case Vst3OpSetup: {
        vst3::ProcessSetup setup = {vst3::kRealtime, int32_t(in_.u8() % 3), 0, readValue(in_)};
        setup.maxSamplesPerBlock = int16_t(in_.u16());
        if (setups_++ < kMostSetups && processor.setupProcessing(setup) == vst3::kResultOk)
          setupRate_ = setup.sampleRate;
        break;
      }
      case Vst3OpActive:
        if (in_.u8() == 0) {
          component.setActive(0);
        } else if (component.setActive(1) == vst3::kResultOk && setupRate_ > 0.0) {
          rate_ = setupRate_;
        }
        break;
      case Vst3OpProcessing:
        processor.setProcessing(in_.u8() == 0 ? 0 : 1);
        break;
      case Vst3OpProcess: {
        const int32_t frames = in_.u16() % (kLongestBlock + 1);
        readBlock();
        render(frames);
        budget_ -= std::max<int64_t>(frames, 1);
        break;
      }
      case Vst3OpValue:
        values();
        break;
      case Vst3OpSetValue: {
        const vst3::ParamId id = vst3::ParamId(readIndex(in_, count_));
        controller.setParamNormalized(id, readValue(in_));
        checkNormalised(controller.getParamNormalized(id));
        break;
      }
      case Vst3OpTextToValue: {
        const vst3::ParamId id = vst3::ParamId(readIndex(in_, count_));
        const std::string text = readText(in_, kLongestText);
        double value = NAN;
        if (plugin_.textValue(id, text, value)) checkNormalised(value);
        break;
      }
      case Vst3OpMapping: {
        auto* mapping = plugin_.query<vst3::IMidiMapping>(vst3::kIMidiMappingIid);
        FUZZ_CHECK(mapping != nullptr);
        const int32_t bus = int8_t(in_.u8());
        const int16_t channel = int8_t(in_.u8());
        const int16_t controllerNumber = int16_t(in_.u16());
        vst3::ParamId id = 0;
        if (mapping->getMidiControllerAssignment(bus, channel, controllerNumber, id) ==
            vst3::kResultTrue)
          FUZZ_CHECK(int32_t(id) < count_);
        break;
      }
      case Vst3OpStateRoundTrip: {
        const size_t piece = in_.u8();
        std::vector<uint8_t> saved, again;
        FUZZ_CHECK(plugin_.saveState(saved));
        FUZZ_CHECK(plugin_.loadState(saved, piece));
        FUZZ_CHECK(plugin_.saveState(again));
        FUZZ_CHECK(again == saved);
        break;
      }
      case Vst3OpStateEdited: {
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
      case Vst3OpStateBytes: {
        std::vector<uint8_t> bytes(in_.u16() % (kLongestStateBytes + 1));
        in_.read(bytes.data(), bytes.size());
        load(bytes, 0);
        break;
      }
    }
  }

  void readBlock() {
    block_.clear();
    const size_t events = in_.u8();
    for (size_t i = 0; i < events && !in_.empty(); ++i) {
      vst3::Event e = {};
      const uint8_t kind = in_.u8() % Vst3KindCount;
      e.sampleOffset = int16_t(in_.u16());
      e.busIndex = readSmall(in_);
      const int16_t pitch = readSmall(in_);
      const int16_t channel = readSmall(in_);
      const float velocity = float(readValue(in_));
      if (kind == Vst3KindNoteOn) {
        e.type = vst3::kNoteOnEvent;
        e.noteOn = {channel, pitch, 0.0f, velocity, 0, -1};
      } else if (kind == Vst3KindNoteOff) {
        e.type = vst3::kNoteOffEvent;
        e.noteOff = {channel, pitch, velocity, -1, 0.0f};
      } else {
        e.type = uint16_t(pitch + 2);
        std::memset(e.room, uint8_t(channel), sizeof e.room);
      }
      block_.event(e);
    }
    const size_t points = in_.u8();
    for (size_t i = 0; i < points && !in_.empty(); ++i) {
      const vst3::ParamId id = vst3::ParamId(readIndex(in_, count_));
      const int32_t offset = int16_t(in_.u16());
      block_.point(id, offset, readValue(in_));
    }
  }

  // One block into buffers of exactly frames samples, on the heap where a write past them is
  // seen. Not a number marks what an accepted block has to replace.
  vst3::Result render(int32_t frames) {
    std::vector<float> left(size_t(frames), NAN), right(size_t(frames), NAN);
    const vst3::Result result = plugin_.process(left.data(), right.data(), frames, block_);
    if (result != vst3::kResultOk) return result;
    checkSamples(left.data(), right.data(), size_t(frames), rate_);
    trace_.insert(trace_.end(), left.begin(), left.end());
    trace_.insert(trace_.end(), right.begin(), right.end());
    for (const Vst3ParameterNews& news : plugin_.news()) {
      FUZZ_CHECK(int32_t(news.id) < count_ && news.offset >= 0 && news.offset <= frames);
      checkNormalised(news.value);
    }
    plugin_.clearNews();
    return result;
  }

  // A refused stream leaves the state as it was.
  void load(const std::vector<uint8_t>& bytes, size_t piece) {
    std::vector<uint8_t> before, after;
    FUZZ_CHECK(plugin_.saveState(before));
    if (plugin_.loadState(bytes, piece)) return;
    FUZZ_CHECK(plugin_.saveState(after));
    FUZZ_CHECK(after == before);
  }

  static void checkNormalised(double value) {
    FUZZ_CHECK(std::isfinite(value) && value >= 0.0 && value <= 1.0);
  }

  // A value's text ends within its field and reads back as a normalised value; the plain value
  // is a number.
  void values() {
    vst3::IEditController& controller = *plugin_.controller();
    const vst3::ParamId id = vst3::ParamId(readIndex(in_, count_));
    const double value = readValue(in_);
    FUZZ_CHECK(std::isfinite(controller.normalizedParamToPlain(id, value)));
    checkNormalised(controller.plainParamToNormalized(id, value));
    vst3::String128 text;
    std::memset(text, 0x7F, sizeof text);
    if (controller.getParamStringByValue(id, value, text) != vst3::kResultOk) return;
    size_t length = 0;
    while (length < kTextRoom && text[length] != 0)
      ++length;
    FUZZ_CHECK(length < kTextRoom);
    double back = NAN;
    if (controller.getParamValueByString(id, text, back) == vst3::kResultOk) checkNormalised(back);
  }

  void checkValues() {
    vst3::IEditController& controller = *plugin_.controller();
    for (int32_t i = 0; i < count_; ++i) {
      vst3::ParameterInfo info = {};
      FUZZ_CHECK(controller.getParameterInfo(i, info) == vst3::kResultOk);
      const double value = controller.getParamNormalized(info.id);
      checkNormalised(value);
      trace_.push_back(float(value));
      const std::string text = plugin_.valueText(info.id, value);
      trace_.insert(trace_.end(), text.begin(), text.end());
    }
  }

  ByteReader& in_;
  Trace& trace_;
  Vst3Instance plugin_;
  Vst3Block block_;
  int32_t count_ = 0;
  int setups_ = 0;
  int64_t budget_ = kFrameBudget;
  double setupRate_ = 0.0;
  double rate_ = kStartRate;  // of the activation in force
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
