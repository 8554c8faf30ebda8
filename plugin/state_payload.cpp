// The state payload's framing, little-endian whatever the machine.
#include "plugin/state_payload.h"

#include <cstring>

namespace {

constexpr size_t kVersionAt = sizeof kStateTag;
constexpr size_t kProgramAt = kVersionAt + sizeof(uint32_t);
// Counted back from the end, the record starts at byte 12, after the tag, the version at 4 and the
// program at 8.
constexpr size_t kRecordAt = kStateBytes - kPatchBytes;

void writeWord(unsigned char* at, uint32_t word) {
  for (size_t k = 0; k < sizeof word; ++k)
    at[k] = uint8_t(word >> (8 * k));
}

uint32_t readWord(const unsigned char* at) {
  uint32_t word = 0;
  for (size_t k = 0; k < sizeof word; ++k)
    word |= uint32_t(at[k]) << (8 * k);
  return word;
}

}  // namespace

bool writeStatePayload(Instrument& instrument, unsigned char (&bytes)[kStateBytes]) {
  int32_t program = 0;
  const PatchRecord* record = instrument.saveState(&program);
  // Checked before the first write, so bytes is untouched on failure.
  if (record == nullptr) return false;
  std::memcpy(bytes, kStateTag, sizeof kStateTag);
  writeWord(bytes + kVersionAt, kStateVersion);
  writeWord(bytes + kProgramAt, uint32_t(program));
  std::memcpy(bytes + kRecordAt, record, kPatchBytes);
  return true;
}

bool readStatePayload(Instrument& instrument, const unsigned char* bytes, size_t size) {
  // The size is tested before any content, so the reads below stay inside the payload. The version
  // must match exactly; neither older nor newer ones are converted.
  if (bytes == nullptr || size != kStateBytes ||
      std::memcmp(bytes, kStateTag, sizeof kStateTag) != 0 ||
      readWord(bytes + kVersionAt) != kStateVersion)
    return false;
  const uint32_t program = readWord(bytes + kProgramAt);
  // Comparing unsigned also refuses negative numbers: -1 reads as 4294967295. Only then does the
  // cast to int32_t keep the value.
  if (program >= uint32_t(kProgramCount)) return false;
  const int32_t number = int32_t(program);
  return instrument.restoreState(bytes + kRecordAt, kPatchBytes, &number) != 0;
}
