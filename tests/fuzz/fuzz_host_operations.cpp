// Random sequences of host requests decoded from the input, interleaved with rendering:
// parameters with any float, their texts, programs by any number, any rate and block size,
// suspend and resume, chunk round trips and edited chunks, the instance's texts and queries. Texts
// must end within the host's buffers, values must be numbers and every sample finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/patch_record.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/host/vst_host.h"

namespace {

// Input bytes become calls on a hosted effect: the entry point hands play to playTwice, and play
// builds a Session whose run loop takes one operation byte at a time and lets step read that
// operation's operands. Operands are consumed even when a request is then skipped, so the decoding
// of later operations does not shift. The session remembers the rate, block size and suspend state
// last requested, because later requests and renders depend on them. Each render spends from a
// frame budget that can end the loop early.
constexpr int kMostOperations = 128;
// Each new rate rebuilds every table, at the highest rates a costly affair.
constexpr int kMostRateChanges = 4;
constexpr int32_t kLongestRender = 2048;
constexpr int64_t kFrameBudget = 4096;
constexpr int kMostRenderEvents = 16;
constexpr size_t kLongestHostText = 63;

// The interface's text lengths and their terminator.
constexpr size_t kParamRoom = kVstMaxParamStrLen + 1;
constexpr size_t kProgramRoom = kVstMaxProgNameLen + 1;
constexpr size_t kEffectNameRoom = kVstMaxEffectNameLen + 1;
constexpr size_t kVendorRoom = kVstMaxVendorStrLen + 1;
constexpr size_t kProductRoom = kVstMaxProductStrLen + 1;

// A terminated text of the input's bytes in a heap buffer of exactly its size.
std::unique_ptr<char[]> readText(ByteReader& in) {
  // The byte is reduced modulo 64, so 63 gives the longest text and 64 an empty one. The text may
  // also end early, as the input's bytes can include zeros.
  const size_t length = in.u8() % (kLongestHostText + 1);
  std::unique_ptr<char[]> text(new char[length + 1]);
  in.read(text.get(), length);
  text[length] = 0;
  return text;
}

// Holds one effect and the host's view of it for a single pass over the input. The reader and
// trace are references, so both must outlive the session.
class Session {
 public:
  Session(ByteReader& in, Trace& trace) : in_(in), trace_(trace), effect_(startEffect()) {}

  void run() {
    // The budget is tested before an operation, not within it: with 1 frame left a render of 2048
    // still runs in full, and the loop then ends.
    for (int op = 0; op < kMostOperations && !in_.empty() && budget_ > 0; ++op)
      step(in_.u8() % HostOpCount);
    // The input may have left the effect suspended, so it is resumed before the closing render,
    // which therefore does not pass suspended_.
    fx().resume();
    renderChecked(fx(), kFuzzBlock, trace_);
    checkParameters(fx(), trace_);
  }

 private:
  HostedEffect& fx() { return *effect_; }
  AEffect* record() { return effect_->effect(); }
  // As many as the record announces, as a host knows them.
  int32_t params() { return record()->numParams; }
  int32_t programs() { return record()->numPrograms; }

  void step(uint8_t op) {
    switch (op) {
      case HostSetParameter: {
        // The index gets its own statement because both reads advance the input and C++ does not
        // fix the order in which call arguments are evaluated.
        const int32_t index = readIndex(in_, params());
        record()->setParameter(record(), index, readValue(in_));
        break;
      }
      case HostGetParameter: {
        // With 10 parameters readIndex yields -1 to 10, one past either end, or any 32-bit number,
        // so even an index outside the table must not answer NaN.
        const float value = record()->getParameter(record(), readIndex(in_, params()));
        FUZZ_CHECK(!std::isnan(value));
        trace_.push_back(value);
        break;
      }
      case HostParameterTexts: {
        static const int32_t kOpcodes[] = {effGetParamName, effGetParamLabel, effGetParamDisplay};
        const int32_t opcode = kOpcodes[in_.u8() % std::size(kOpcodes)];
        textRequest(fx(), opcode, readIndex(in_, params()), kParamRoom);
        break;
      }
      case HostSetProgram:
        fx().dispatch(effSetProgram, 0, readIndex(in_, programs()));
        break;
      case HostProgramNames: {
        const intptr_t program = fx().dispatch(effGetProgram);
        // The current program must be in range whatever index an earlier HostSetProgram sent.
        FUZZ_CHECK(program >= 0 && program < programs());
        textRequest(fx(), effGetProgramName, 0, kProgramRoom);
        textRequest(fx(), effGetProgramNameIndexed, readIndex(in_, programs()), kProgramRoom);
        break;
      }
      case HostSetProgramName: {
        auto text = readText(in_);
        fx().dispatch(effSetProgramName, 0, 0, text.get());
        break;
      }
      case HostSampleRate: {
        const float rate = readValue(in_);
        // The counter is shared with HostRateAndBlock, so the two together apply at most four
        // rates. The operand is already read by then, and a refused change leaves rate_ as it was.
        if (rateChanges_++ < kMostRateChanges) {
          rate_ = rate;
          fx().setHostTiming(rate, blockSize_);
          fx().dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        }
        break;
      }
      case HostBlockSize:
        setBlockSize(in_.i32());
        break;
      case HostRateAndBlock: {
        const int32_t frames = in_.i32();
        const float rate = readValue(in_);
        if (rateChanges_++ < kMostRateChanges) {
          // A zero or negative block size still goes to the effect below, but the host's own
          // timing keeps the last positive one.
          if (frames > 0) blockSize_ = frames;
          rate_ = rate;
          fx().setHostTiming(rate, blockSize_);
          fx().dispatch(effSetBlockSizeAndSampleRate, 0, frames, nullptr, rate);
        }
        break;
      }
      case HostMains:
        // Kept for render, which tells renderChecked whether the effect is suspended.
        // HostProcessState leaves it alone.
        suspended_ = in_.u8() == 0;
        fx().dispatch(effMainsChanged, 0, suspended_ ? 0 : 1);
        break;
      case HostProcessState:
        fx().dispatch(in_.u8() == 0 ? effStopProcess : effStartProcess);
        break;
      case HostChunkRoundTrip:
        roundTrip(in_.u8() & 1);
        break;
      case HostChunkEdited:
        editedChunk();
        break;
      case HostChunkBytes: {
        const size_t length = in_.u8();
        std::vector<uint8_t> bytes(length);
        in_.read(bytes.data(), length);
        // An empty chunk is sent as an explicit null, since data() of an empty vector need not be
        // null.
        const intptr_t answer =
            fx().dispatch(effSetChunk, 0, intptr_t(length), length > 0 ? bytes.data() : nullptr);
        FUZZ_CHECK(answer == 0 || answer == intptr_t(length));
        break;
      }
      case HostRender:
        render();
        break;
      case HostEffectTexts: {
        textRequest(fx(), effGetEffectName, 0, kEffectNameRoom);
        textRequest(fx(), effGetVendorString, 0, kVendorRoom);
        textRequest(fx(), effGetProductString, 0, kProductRoom);
        auto text = readText(in_);
        const intptr_t answer = fx().dispatch(effCanDo, 0, 0, text.get());
        FUZZ_CHECK(answer == 1 || answer == 0 || answer == -1);
        break;
      }
      case HostQueries: {
        const int32_t index = in_.i32();
        const intptr_t value = in_.i32();
        // These requests get just an arbitrary index and value, and their answers are not
        // examined.
        static const int32_t kOpcodes[] = {effCanBeAutomated,
                                           effSetBypass,
                                           effSetProcessPrecision,
                                           effGetVendorVersion,
                                           effGetPlugCategory,
                                           effGetTailSize,
                                           effGetVstVersion,
                                           effIdentify,
                                           effGetNumMidiInputChannels,
                                           effGetNumMidiOutputChannels,
                                           effVendorSpecific,
                                           effEditKeyDown,
                                           effEditKeyUp,
                                           effSetEditKnobMode,
                                           effEditIdle,
                                           effIdle};
        for (int32_t opcode : kOpcodes)
          fx().dispatch(opcode, index, value);
        // Starts as null so that a nonzero answer without a rectangle filled in is caught.
        ERect* rect = nullptr;
        if (fx().dispatch(effEditGetRect, 0, 0, &rect) != 0) FUZZ_CHECK(rect != nullptr);
        break;
      }
    }
  }

  void setBlockSize(int32_t frames) {
    if (frames > 0) blockSize_ = frames;
    fx().setHostTiming(rate_, blockSize_);
    fx().dispatch(effSetBlockSize, 0, frames);
  }

  // The chunk handed out goes back in unchanged: it is accepted, and the instance then hands out
  // the same bytes and shows the same parameter values.
  void roundTrip(int preset) {
    std::vector<uint8_t> chunk = chunkOf(fx());
    FUZZ_CHECK(chunk.size() == size_t(kPatchBytes));
    // Taken before the chunk goes back in, as the reference for the comparison at the end.
    std::vector<float> before(static_cast<size_t>(params()));
    for (int32_t i = 0; i < params(); ++i)
      before[i] = record()->getParameter(record(), i);
    const intptr_t answer =
        fx().dispatch(effSetChunk, preset, intptr_t(chunk.size()), chunk.data());
    FUZZ_CHECK(answer == intptr_t(chunk.size()));
    FUZZ_CHECK(chunkOf(fx()) == chunk);
    for (int32_t i = 0; i < params(); ++i) {
      const float after = record()->getParameter(record(), i);
      // Compared as bytes, so that a changed sign of zero counts as a difference, which == would
      // miss.
      FUZZ_CHECK(std::memcmp(&after, &before[i], sizeof after) == 0);
    }
  }

  // A real chunk with one byte changed and any size stated. Only the first record's bytes are
  // ever read, so the buffer holds no more than those, and no more than the size says.
  void editedChunk() {
    std::vector<uint8_t> chunk = chunkOf(fx());
    FUZZ_CHECK(chunk.size() == size_t(kPatchBytes));
    const uint8_t offset = in_.u8();
    // An xor byte of zero changes nothing, so the chunk can also go back intact with just its
    // stated size altered.
    chunk[offset % kPatchBytes] ^= in_.u8();
    // Added as unsigned so that a large change wraps instead of overflowing a signed int. A change
    // of 0 states the true size, -1 one byte less.
    const int32_t size = int32_t(uint32_t(kPatchBytes) + uint32_t(in_.i32()));
    // A negative or larger size leaves the buffer whole. Size 0 empties it, and a null pointer is
    // then sent.
    if (size >= 0 && size < kPatchBytes) chunk.resize(size_t(size));
    const intptr_t answer =
        fx().dispatch(effSetChunk, 0, size, chunk.empty() ? nullptr : chunk.data());
    FUZZ_CHECK(answer == 0 || answer == size);
  }

  void render() {
    const int32_t frames = in_.u16() % (kLongestRender + 1);
    const int count = in_.u8() % (kMostRenderEvents + 1);
    std::vector<MidiMessage> messages(static_cast<size_t>(count));
    // Fields are read in the order HostOp documents for HostRender. The delta is any 32-bit
    // number, so it may be negative or lie past the block.
    for (MidiMessage& m : messages) {
      m.status = in_.u8();
      m.data1 = in_.u8();
      m.data2 = in_.u8();
      m.deltaFrames = in_.i32();
    }
    if (count > 0) fx().sendMidi(messages);
    renderChecked(fx(), frames, trace_, suspended_);
    // A render of zero frames still costs one, so every render brings the budget closer to its
    // end.
    budget_ -= std::max(frames, int32_t(1));
  }

  ByteReader& in_;
  Trace& trace_;
  std::unique_ptr<HostedEffect> effect_;
  // The last rate applied, which setBlockSize passes on again. It can be any float readValue
  // yields, NaN included.
  float rate_ = kFuzzRate;
  int32_t blockSize_ = kFuzzBlock;
  bool suspended_ = false;
  int rateChanges_ = 0;
  int64_t budget_ = kFrameBudget;
};

// Reader and session are local, so each call decodes from the first byte with fresh counters and
// budget.
void play(const uint8_t* data, size_t size, Trace& trace) {
  ByteReader in(data, size);
  Session(in, trace).run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  playTwice(data, size, play);
  return 0;
}
