// The "debug.txt" reader on a file holding the input. Where no number can overflow, each row must
// be read as sscanf reads the row pattern; everywhere, a field a row does not supply keeps its
// value and nothing beyond the three envelopes changes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/patch_record.h"
#include "persist/diagnostic_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t kLineBytes = 260;  // a row is read as at most 259 characters
constexpr int kFirstRow = 2;
constexpr int kRowFields = 2 + 2 * kEnvelopeStages;
// A run of digits this long always fits an int.
constexpr int kSafeDigits = 9;

// The envelopes with the rest of their record around them, so that a stray write shows.
struct Guarded {
  uint8_t before[16];
  EnvelopeSpec envelope[kEnvelopeCount];
  uint8_t after[16];
};

bool mayOverflow(const char* line) {
  int run = 0;
  for (const char* c = line; *c != 0; ++c) {
    run = std::isdigit(static_cast<unsigned char>(*c)) ? run + 1 : 0;
    if (run > kSafeDigits) return true;
  }
  return false;
}

// The row as the pattern reads it, stored field by field into envelope.
void expectRow(const char* line, EnvelopeSpec& envelope) {
  int f[kRowFields];
  const int count =
      std::sscanf(line, "%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d,", &f[0], &f[1], &f[2],
                  &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11]);
  for (int i = 0; i < count; ++i) {
    if (i == 0) {
      envelope.keyCenter = int8_t(f[i]);
    } else if (i == 1) {
      envelope.keyFollow = int8_t(f[i]);
    } else if (i < 2 + kEnvelopeStages) {
      envelope.level[i - 2] = int8_t(f[i]);
    } else {
      envelope.time[i - 2 - kEnvelopeStages] = f[i];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  file.write(data, size);

  Guarded read;
  std::memset(&read, 0x33, sizeof read);
  Guarded expected = read;
  FUZZ_CHECK(readEnvelopeRows(file.path(), read.envelope[0], read.envelope[1], read.envelope[2]));

  // Rows as the reader cuts them: up to and including a newline, the excess of a long one dropped.
  bool comparable[kEnvelopeCount] = {true, true, true};
  size_t at = 0;
  for (int row = 1; row < kFirstRow + kEnvelopeCount && at < size; ++row) {
    char line[kLineBytes] = {};
    size_t length = 0;
    while (at < size) {
      const char c = char(data[at++]);
      if (length < kLineBytes - 1) line[length++] = c;
      if (c == '\n') break;
    }
    if (row < kFirstRow) continue;
    const int e = row - kFirstRow;
    if (mayOverflow(line)) {
      comparable[e] = false;
    } else {
      expectRow(line, expected.envelope[e]);
    }
  }

  FUZZ_CHECK(std::memcmp(read.before, expected.before, sizeof read.before) == 0);
  FUZZ_CHECK(std::memcmp(read.after, expected.after, sizeof read.after) == 0);
  for (int e = 0; e < kEnvelopeCount; ++e) {
    const EnvelopeSpec& got = read.envelope[e];
    FUZZ_CHECK(got.padding == expected.envelope[e].padding);
    if (!comparable[e]) continue;
    FUZZ_CHECK(std::memcmp(&got, &expected.envelope[e], sizeof got) == 0);
  }
  return 0;
}
