// Patch files: readPatchFile on a file holding the input, its status checked against the file's
// size and length field, then a record it reads loaded into an instance and played.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/patch_record.h"
#include "persist/patch_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/host/vst_host.h"

namespace {

constexpr uint8_t kChord[] = {48, 60, 64, 67, 72};
constexpr uint8_t kVelocity = 100;
constexpr int32_t kHeldBlocks = 3;
constexpr int32_t kReleaseBlocks = 1;

// The record read, loaded into a new instance and played; size is the file's.
void play(const uint8_t* data, size_t size, Trace& trace) {
  auto effect = startEffect();
  PatchRecord loaded;
  std::memcpy(&loaded, data, sizeof loaded);
  const intptr_t answer = effect->dispatch(effSetChunk, 0, intptr_t(size), &loaded);
  FUZZ_CHECK(answer == 0 || answer == intptr_t(size));
  checkParameters(*effect, trace);
  for (uint8_t note : kChord)
    sendMidi(*effect, 0x90, note, kVelocity);
  for (int32_t b = 0; b < kHeldBlocks; ++b)
    renderChecked(*effect, kFuzzBlock, trace);
  for (uint8_t note : kChord)
    sendMidi(*effect, 0x80, note, 0);
  for (int32_t b = 0; b < kReleaseBlocks; ++b)
    renderChecked(*effect, kFuzzBlock, trace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  file.write(data, size);

  PatchRecord record{};
  std::memset(&record, 0x5A, sizeof record);
  PatchRecord untouched = record;
  int32_t length = -7;
  const PatchFileStatus status = readPatchFile(file.path(), record, length);

  int32_t lengthField = 0;
  if (size >= size_t(kPatchBytes)) {
    std::memcpy(&lengthField, data + offsetof(PatchRecord, chunkSize), sizeof lengthField);
  }
  if (size < size_t(kPatchBytes)) {
    FUZZ_CHECK(status == PatchFileTooShort);
  } else if (int64_t(lengthField) != int64_t(size)) {
    FUZZ_CHECK(status == PatchFileSizeMismatch);
  } else {
    FUZZ_CHECK(status == PatchFileRead);
  }
  FUZZ_CHECK(patchFileStatusText(status) != nullptr);
  if (status != PatchFileRead) {
    // A refused file leaves the caller's record and size alone.
    FUZZ_CHECK(std::memcmp(&record, &untouched, sizeof record) == 0 && length == -7);
    return 0;
  }
  FUZZ_CHECK(length == int32_t(size));
  FUZZ_CHECK(std::memcmp(&record, data, sizeof record) == 0);

  playTwice(reinterpret_cast<const uint8_t*>(&record), size_t(length), play);
  return 0;
}
