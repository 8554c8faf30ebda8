// The LV2 door through the lilv host, decoded from the input: raw atom sequences (any declared
// size, unit, event types, sizes and stamps), control port values (any float), and state
// restores with properties of any size and type, including the record's bytes edited, between
// runs of any length. Every sample must be finite, a refused state must change nothing, and the
// same input must render the same.
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin/lv2/lv2_ports.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/lv2_host/lv2_host.h"

namespace {

constexpr int32_t kLongestRun = 512;
constexpr int kMostOperations = 64;
constexpr int64_t kFrameBudget = 4096;
constexpr size_t kLongestBody = 2048;
constexpr size_t kLongestProperty = 320;

enum Operation : uint8_t { OpSequence, OpPort, OpRestore, OpRoundTrip, OpActivate, OpCount };

Lv2World& world() {
  static Lv2World loaded(KESTRUNE_LV2_BUNDLE, kLv2PluginUri);
  return loaded;
}

struct Property {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
};
using Properties = std::map<uint32_t, Property>;

Properties saved(Lv2Instance& lv2) {
  Properties state;
  auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                  uint32_t type, uint32_t) -> LV2_State_Status {
    const auto* bytes = static_cast<const uint8_t*>(value);
    (*static_cast<Properties*>(handle))[key] = {type, {bytes, bytes + size}};
    return LV2_STATE_SUCCESS;
  };
  FUZZ_CHECK(lv2.stateInterface()->save(lv2.handle(), store, &state, 0, lv2.features()) ==
             LV2_STATE_SUCCESS);
  return state;
}

LV2_State_Status restored(Lv2Instance& lv2, const Properties& state) {
  auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                     uint32_t* flags) -> const void* {
    const auto& properties = *static_cast<const Properties*>(handle);
    const auto found = properties.find(key);
    if (found == properties.end()) return nullptr;
    *size = found->second.bytes.size();
    *type = found->second.type;
    *flags = LV2_STATE_IS_POD;
    static const uint8_t kNothing = 0;
    return found->second.bytes.empty() ? &kNothing : found->second.bytes.data();
  };
  return lv2.stateInterface()->restore(lv2.handle(), retrieve, const_cast<Properties*>(&state), 0,
                                       lv2.features());
}

void play(const uint8_t* data, size_t size, Trace& trace) {
  ByteReader in(data, size);
  UridTable& urids = world().urids();
  const uint32_t types[] = {urids.map(LV2_ATOM__Chunk), urids.map(LV2_ATOM__Int),
                            urids.map(LV2_ATOM__Float), urids.map(LV2_ATOM__String),
                            urids.map(LV2_MIDI__MidiEvent)};
  const uint32_t units[] = {0, urids.map(LV2_ATOM__frameTime), urids.map(LV2_ATOM__beatTime)};
  const uint32_t patchKey = urids.map(kLv2PatchKey);
  const uint32_t programKey = urids.map(kLv2ProgramKey);
  Lv2Instance lv2(world(), kFuzzRate, kLongestRun);
  FUZZ_CHECK(lv2.ok());
  lv2.activate();
  bool active = true;
  int64_t frames = 0;
  auto run = [&](uint32_t count) {
    lv2.run(count);
    for (uint32_t i = 0; i < count; ++i) {
      FUZZ_CHECK(std::isfinite(lv2.left()[i]) && std::isfinite(lv2.right()[i]));
      trace.push_back(lv2.left()[i]);
      trace.push_back(lv2.right()[i]);
    }
    frames += count;
  };
  for (int op = 0; op < kMostOperations && !in.empty() && frames < kFrameBudget; ++op) {
    switch (in.u8() % OpCount) {
      case OpSequence: {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(lv2.sequenceBuffer());
        const uint8_t shape = in.u8();
        sequence->atom.type =
            shape & 1 ? urids.map(LV2_ATOM__Chunk) : urids.map(LV2_ATOM__Sequence);
        sequence->body.unit = (shape >> 1) % 4 == 3 ? in.u16() : units[(shape >> 1) % 4 % 3];
        const size_t body = std::min<size_t>(in.u16() % (kLongestBody + 1), in.left());
        std::memset(sequence + 1, 0, kLongestBody);
        in.read(sequence + 1, body);
        // The declared size is the body's, or anything up to the buffer's end: a host declares no
        // more than its buffer holds, and the plug-in reads all it declares.
        const auto room = uint32_t(lv2.sequenceCapacity() - sizeof(LV2_Atom));
        sequence->atom.size = shape & 0x10 ? uint32_t(in.i32()) % (room + 1)
                                           : uint32_t(sizeof(sequence->body) + body);
        if (active) run(1 + in.u16() % kLongestRun);
        break;
      }
      case OpPort: {
        const int32_t index = in.u8() % kParameterCount;
        lv2.control(lv2ControlPort(index)) = in.f32();
        break;
      }
      case OpRestore: {
        const Properties before = saved(lv2);
        Properties state = before;
        const uint8_t shape = in.u8();
        if (shape & 1) state.erase(patchKey);
        if (shape & 2) state.erase(programKey);
        if (shape & 4) {
          Property& patch = state[patchKey];
          patch.type = types[in.u8() % std::size(types)];
          patch.bytes.resize(in.u16() % (kLongestProperty + 1));
          // Edit a few bytes of what is there, so that the record often stays nearly valid.
          for (int edits = in.u8() % 8; edits > 0 && !patch.bytes.empty(); --edits)
            patch.bytes[in.u16() % patch.bytes.size()] = in.u8();
        }
        if (shape & 8) {
          Property& program = state[programKey];
          program.type = types[in.u8() % std::size(types)];
          program.bytes.resize(in.u8() % 9);
          in.read(program.bytes.data(), program.bytes.size());
        }
        if (restored(lv2, state) != LV2_STATE_SUCCESS) {
          const Properties after = saved(lv2);
          FUZZ_CHECK(after.at(patchKey).bytes == before.at(patchKey).bytes);
          FUZZ_CHECK(after.at(programKey).bytes == before.at(programKey).bytes);
        }
        break;
      }
      case OpRoundTrip: {
        const Properties state = saved(lv2);
        FUZZ_CHECK(state.count(patchKey) == 1 && state.at(patchKey).bytes.size() == kPatchBytes);
        FUZZ_CHECK(restored(lv2, state) == LV2_STATE_SUCCESS);
        FUZZ_CHECK(saved(lv2).at(patchKey).bytes == state.at(patchKey).bytes);
        break;
      }
      case OpActivate:
        if (active) {
          lv2.deactivate();
        } else {
          lv2.activate();
        }
        active = !active;
        break;
      default:
        break;
    }
  }
  if (active) run(kLongestRun);
}

}  // namespace

// Loaded before the first input, so that libFuzzer counts the module's coverage from the start.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  FUZZ_CHECK(world().ok());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Twice on fresh instances, bit for bit: a difference means the sound depends on memory nobody
  // set, or on what an earlier instance left behind.
  playTwice(data, size, play);
  return 0;
}
