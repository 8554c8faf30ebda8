// State chunks through effSetChunk: any bytes as the host might hand them back, and records with
// a valid header around random fields, each then played. An accepted record comes back from
// effGetChunk confined to the fields' ranges, which a second load keeps as it stands, and sounds
// within the engine's bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/midi_channel.h"
#include "engine/patch_record.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/host/vst_host.h"

namespace {

// Rates from the usual ones down to those that leave the tables a sample or two long.
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f,
                            8000.0f,  1000.0f,  250.0f,   100.0f};
constexpr int32_t kHeldBlocks = 3;
constexpr int32_t kReleaseBlocks = 1;

void play(const uint8_t* data, size_t size, Trace& trace) {
  ByteReader in(data, size);
  const uint8_t flags = in.u8();
  const float rate = kRates[in.u8() % std::size(kRates)];
  const uint8_t tail = in.u8();
  uint8_t notes[kChunkNotes][2];
  in.read(notes, sizeof notes);

  auto effect = startEffect(rate);
  std::vector<uint8_t> chunk;
  if (flags & kChunkStamped) {
    chunk.resize(kPatchBytes + tail);
    in.read(chunk.data(), chunk.size());
    // The header of a real chunk, with the length stated for this one.
    const std::vector<uint8_t> real = chunkOf(*effect);
    FUZZ_CHECK(real.size() == size_t(kPatchBytes));
    std::memcpy(chunk.data(), real.data(), offsetof(PatchRecord, patchName));
    const int32_t length = int32_t(chunk.size());
    const int32_t check = ~length;
    std::memcpy(chunk.data() + offsetof(PatchRecord, chunkSize), &length, sizeof length);
    std::memcpy(chunk.data() + offsetof(PatchRecord, chunkSizeCheck), &check, sizeof check);
  } else {
    chunk = in.rest();
  }

  // Hosts hand back chunks from wherever they keep them, not always at an aligned address.
  const size_t shift = (flags & kChunkMisaligned) ? 1 : 0;
  std::vector<uint8_t> held(shift + chunk.size());
  std::copy(chunk.begin(), chunk.end(), held.begin() + std::ptrdiff_t(shift));
  const intptr_t answer =
      effect->dispatch(effSetChunk, (flags & kChunkPreset) ? 1 : 0, intptr_t(chunk.size()),
                       chunk.empty() ? nullptr : held.data() + shift);
  FUZZ_CHECK(answer == 0 || answer == intptr_t(chunk.size()));
  if (flags & kChunkStamped) FUZZ_CHECK(answer == intptr_t(chunk.size()));
  if (answer != 0) {
    // Everything after the header is the sound, confined once: loaded again, it stays.
    std::vector<uint8_t> back = chunkOf(*effect);
    FUZZ_CHECK(back.size() == size_t(kPatchBytes));
    FUZZ_CHECK(effect->dispatch(effSetChunk, 0, intptr_t(back.size()), back.data()) ==
               intptr_t(back.size()));
    FUZZ_CHECK(chunkOf(*effect) == back);
  }
  checkParameters(*effect, trace);

  for (const auto& note : notes)
    sendMidi(*effect, kNoteOn, note[0] & 0x7F, note[1] & 0x7F);
  for (int32_t b = 0; b < kHeldBlocks; ++b)
    renderChecked(*effect, kFuzzBlock, trace);
  for (const auto& note : notes)
    sendMidi(*effect, kNoteOff, note[0] & 0x7F, 0);
  for (int32_t b = 0; b < kReleaseBlocks; ++b)
    renderChecked(*effect, kFuzzBlock, trace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  playTwice(data, size, play);
  return 0;
}
