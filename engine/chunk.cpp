// The identification header of the 240 bytes that leave the plug-in as a state chunk or a patch
// file, and the check and load of such bytes on their way back in. Moving the bytes to and from
// the host and the disk is left to the doors and to persistence.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#include "engine/patch_bounds.h"
#include "engine/synth_engine.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "chunks and patch files are little-endian and copied as they stand");

// Only this much of the effect name identifies a record ("qor006"); what follows may differ.
constexpr size_t kIdentifyingChars = 6;

// The byte layout may sit at any address, so fields are read by copy, never through a cast.
int32_t int32At(const unsigned char* bytes, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

}  // namespace

void SynthEngine::stampChunkHeader() {
  EngineState* state = engineState;
  if (state == nullptr) return;
  PatchRecord& patch = state->patch;
  const char* name = kEffectName;
  patch.chunkZero = 0;
  // Name and terminator only: the bytes after the terminator keep what the record held.
  const size_t length = strnlen(name, kChunkTagBytes - 1);
  std::memcpy(patch.chunkTag, name, length);
  patch.chunkTag[length] = '\0';
  patch.chunkSize = kPatchBytes;
  patch.chunkSizeCheck = ~int32_t{kPatchBytes};
}

int32_t SynthEngine::loadPatch(const void* data, int32_t size) {
  EngineState* state = engineState;
  // Only the first kPatchBytes are ever read, and only once size says there are that many; a
  // longer size (a file or chunk that says it is longer) only has to match the length field.
  if (state == nullptr || data == nullptr || size < kPatchBytes) return 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const int32_t length = int32At(bytes, offsetof(PatchRecord, chunkSize));
  if (int32At(bytes, offsetof(PatchRecord, chunkZero)) != 0 || length != size ||
      length != ~int32At(bytes, offsetof(PatchRecord, chunkSizeCheck)) ||
      std::memcmp(bytes + offsetof(PatchRecord, chunkTag), kEffectName, kIdentifyingChars) != 0) {
    return 0;
  }

  // A host may hand back the very record it was given, so source and target can coincide.
  std::memmove(&state->patch, bytes, kPatchBytes);
  // A record from a file or a host may hold what no knob sets: a chorus depth of 50 feeds its
  // loop back at full gain and plays far past full scale.
  confinePatch(state->patch);
  setProgram(-1);  // keeps the record's own pitch values, edits included
  // A loaded record counts as a completed selection. Hosts restoring a project into a new
  // instance often send the saved program number after the chunk; as the first selection, that
  // change would copy the bank entry over the restored sound. Now re-sending the current number
  // changes nothing, while any other program still copies and rebuilds.
  state->bankState = BankSelected;
  ++updateCounter;
  return size;
}
