// The developer's text files: envelopes imported from "debug.txt" and the patch exported to
// "out.txt" as source text. Both keep the byte formats their other users expect, so lines may be
// copied between them and the exported block pasted into a bank table.
#include "persist/diagnostic_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// A row is read as at most this many characters and its terminator.
constexpr int kLineBytes = 260;
constexpr int kFirstEnvelopeRow = 2;
constexpr int kEnvelopeRowCount = kEnvelopeCount;
constexpr int kLastEnvelopeRow = kFirstEnvelopeRow + kEnvelopeRowCount - 1;
constexpr int kKeyFields = 2;  // keyCenter, keyFollow, ahead of the levels and times
constexpr int kRowFields = kKeyFields + kEnvelopeStages + kEnvelopeStages;

// Closes the file when it goes out of scope.
class File {
 public:
  File(const char* path, const char* mode) : file_(path ? std::fopen(path, mode) : nullptr) {}
  ~File() {
    if (file_) std::fclose(file_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  std::FILE* get() const { return file_; }
  // Closes now and answers whether everything written reached the file.
  bool close() {
    std::FILE* file = file_;
    file_ = nullptr;
    const bool clean = !std::ferror(file);
    return std::fclose(file) == 0 && clean;
  }

 private:
  std::FILE* file_;
};

// Reads one line as fgets would into line, then drops whatever of it did not fit: the tail of an
// over-long line must not count as the next row. Embedded NUL bytes cannot hide a cut either.
// Answers false at the end of the file when nothing was read.
bool readLine(std::FILE* file, char (&line)[kLineBytes]) {
  int length = 0;
  int c = std::getc(file);
  if (c == EOF) return false;
  for (; c != EOF; c = std::getc(file)) {
    if (length < kLineBytes - 1) line[length++] = char(c);
    if (c == '\n') break;
  }
  line[length] = '\0';
  return true;
}

// Matches the row pattern "%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d," exactly as scanf
// would: blanks before each number, an optional sign, decimal digits, then a comma right after.
// The numbers are read through strtoll, so that a value beyond int32 is held at its limit where
// scanf's behaviour would be undefined. Answers how many numbers were read before a mismatch.
int readRow(const char* line, int32_t (&field)[kRowFields]) {
  int count = 0;
  const char* at = line;
  while (count < kRowFields) {
    char* end = nullptr;
    const long long value = std::strtoll(at, &end, 10);
    if (end == at) break;
    if (value > INT32_MAX) {
      field[count++] = INT32_MAX;
    } else if (value < INT32_MIN) {
      field[count++] = INT32_MIN;
    } else {
      field[count++] = int32_t(value);
    }
    if (*end != ',') break;
    at = end + 1;
  }
  return count;
}

// Stores the fields a row supplied; the ones it did not stay as they were. Key and level bytes
// keep the low 8 bits of what was written.
void storeRow(const int32_t (&field)[kRowFields], int count, EnvelopeSpec& envelope) {
  for (int i = 0; i < count; ++i) {
    if (i == 0) {
      envelope.keyCenter = int8_t(field[i]);
    } else if (i == 1) {
      envelope.keyFollow = int8_t(field[i]);
    } else if (i < kKeyFields + kEnvelopeStages) {
      envelope.level[i - kKeyFields] = int8_t(field[i]);
    } else {
      envelope.time[i - kKeyFields - kEnvelopeStages] = field[i];
    }
  }
}

// A name is printed up to its terminator or the end of its field, whichever comes first.
int fieldLength(const char* text, size_t size) {
  return int(strnlen(text, size));
}

}  // namespace

bool siblingPath(const char* modulePath, const char* fileName, char* path, size_t size) {
  if (!path || size == 0) return false;
  path[0] = '\0';
  if (!modulePath || !fileName) return false;
  const char* separator = std::strrchr(modulePath, kPathSeparator);
  const size_t folderLength = separator ? size_t(separator - modulePath) + 1 : 0;
  const size_t nameLength = std::strlen(fileName);
  if (folderLength + nameLength >= size) return false;
  std::memcpy(path, modulePath, folderLength);
  std::memcpy(path + folderLength, fileName, nameLength + 1);
  return true;
}

bool readEnvelopeRows(const char* path, EnvelopeSpec& volume, EnvelopeSpec& pitch,
                      EnvelopeSpec& modulation) {
  File file(path, "r");
  if (!file.get()) return false;
  EnvelopeSpec* const target[kEnvelopeRowCount] = {&volume, &pitch, &modulation};
  char line[kLineBytes];
  for (int row = 1; row <= kLastEnvelopeRow && readLine(file.get(), line); ++row) {
    if (row < kFirstEnvelopeRow) continue;  // the first line is a caption
    int32_t field[kRowFields];
    const int count = readRow(line, field);
    storeRow(field, count, *target[row - kFirstEnvelopeRow]);
  }
  return true;
}

bool writePatchSource(const char* path, const PatchRecord& patch) {
  // Binary mode with explicit CR LF: the file's lines end that way on every system, where text
  // mode would give LF alone here and double the CR elsewhere.
  File file(path, "wb");
  if (!file.get()) return false;
  std::FILE* out = file.get();
  const WaveRecipe& wave = patch.wave;
  const EnvelopeSpec& v = patch.volumeEnv;
  const EnvelopeSpec& p = patch.pitchEnv;
  const EnvelopeSpec& m = patch.modEnv;

  // The file's comments are Shift-JIS text written byte for byte; the comment above each write
  // gives its meaning in English.
  // separator
  std::fprintf(out,
               "\t/*--- 000 "
               "----------------------------------------------------------------------------------"
               "------------*/\r\n");
  // chunk identification data: always written as 0, an empty text, 0, 0
  std::fprintf(out,
               "\t0, \"\", 0, 0,\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x83\x60\x83\x83\x83\x93\x83\x4E\x8E\xAF\x95\xCA\x97\x70\x83\x66\x81\x5B\x83\x5E\t"
               "\t\t\t\t\t*/\r\n");
  // patch name
  std::fprintf(out,
               "\t\"%.*s\",\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x83\x70\x83\x62\x83\x60\x96\xBC\t\t\t\t\t\t\t\t\t*/\r\n",
               fieldLength(patch.patchName, kPatchNameBytes), patch.patchName);
  // volume gain, anti-aliasing
  std::fprintf(out,
               "\t%3d, %3d,\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x89\xB9\x97\xCA\x83\x51\x83\x43\x83\x93\x81\x41\x83\x41\x83\x93\x83\x60\x83\x47"
               "\x83\x43\x83\x8A\x83\x41\x83\x58\t\t\t\t*/\r\n",
               patch.gain, patch.window);
  // modulation
  std::fprintf(
      out,
      "\t%3d, %2d, %1.2f, %1.2f,\t\t\t\t\t\t\t\t\t\t/* "
      "\x83\x82\x83\x57\x83\x85\x83\x8C\x81\x5B\x83\x56\x83\x87\x83\x93\t\t\t\t\t\t\t*/\r\n",
      patch.modLevel, patch.modTimes, double(patch.modX), double(patch.modY));
  // HPF/LPF cutoff frequency
  std::fprintf(
      out,
      "\t%3.0f, %5.0f,\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
      "HPF/LPF\x82\xCC\x83\x4A\x83\x62\x83\x67\x83\x49\x83\x74\x8E\xFC\x94\x67\x90\x94\t\t\t\t*/"
      "\r\n",
      double(patch.hpfCutoff), double(patch.lpfCutoff));
  // chorus frequency / amplitude
  std::fprintf(out,
               "\t%2.2f, %1.2f,\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x83\x52\x81\x5B\x83\x89\x83\x58\x82\xCC\x8E\xFC\x94\x67\x90\x94\x81\x5E\x90\x55"
               "\x95\x9D\t\t\t\t\t*/\r\n",
               double(patch.chorusFreq), double(patch.chorusDepth));
  // envelope change amounts
  std::fprintf(out,
               "\t%2d, %2d, %2d, %2d,\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x82\xCC\x95\xCF\x89\xBB\x97\xCA\t"
               "\t\t\t\t\t*/\r\n",
               patch.envVelocity, patch.envAttack, patch.envSustain, patch.envSet);
  // pitch adjustment values
  std::fprintf(out,
               "\t%+3d, %+3d, %+3d,\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x83\x73\x83\x62\x83\x60\x82\xCC\x92\xB2\x90\xAE\x92\x6C\t\t\t\t\t\t\t*/\r\n",
               patch.pitchStart, patch.pitchAttack, patch.pitchEnd);
  // wave generation parameters 1; the mix is shown as the constant every stored sound has
  std::fprintf(out,
               "\t%d, %2d, +1.00, %2.2f, %2.2f, %2.2f, %2.2f, %2.2f, %2.2f, %2.2f,\t\t/* "
               "\x94\x67\x8C\x60\x90\xB6\x90\xAC\x97\x70\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E"
               "\x31\t\t\t\t\t*/\r\n",
               wave.type, wave.cycles, double(wave.param[0]), double(wave.param[1]),
               double(wave.param[2]), double(wave.param[3]), double(wave.param[4]),
               double(wave.param[5]), double(wave.param[6]));
  // envelope name
  std::fprintf(out,
               "\t\"%.*s\",\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
               "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x96\xBC\t\t\t\t\t\t\t*/\r\n",
               fieldLength(patch.envName, kEnvNameBytes), patch.envName);
  // envelope: volume
  std::fprintf(
      out,
      "\t%2d,%+3d,%3d,%3d,%3d,%3d,%3d, %4d,%4d,%4d,%4d,%4d,\t\t/* "
      "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x81\x46\x89\xB9\x97\xCA\t\t\t\t\t\t*/\r\n",
      v.keyCenter, v.keyFollow, v.level[0], v.level[1], v.level[2], v.level[3], v.level[4],
      v.time[0], v.time[1], v.time[2], v.time[3], v.time[4]);
  // envelope: pitch; L0, L1 and L3 show the pitch values that note-on uses in their place
  std::fprintf(
      out,
      "\t%2d,%+3d,%+3d,%+3d,%+3d,%+3d,%+3d, %4d,%4d,%4d,%4d,%4d,\t\t/* "
      "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x81\x46\x89\xB9\x92\xF6\t\t\t\t\t\t*/\r\n",
      p.keyCenter, p.keyFollow, patch.pitchStart, patch.pitchAttack, p.level[2], patch.pitchEnd,
      p.level[4], p.time[0], p.time[1], p.time[2], p.time[3], p.time[4]);
  // envelope: modulation
  std::fprintf(out,
               "\t%2d,%+3d,%3d,%3d,%3d,%3d,%3d, %4d,%4d,%4d,%4d,%4d,\t\t/* "
               "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x81\x46\x83\x82\x83\x57\x83\x85"
               "\x83\x8C\x81\x5B\x83\x56\x83\x87\x83\x93\t\t\t*/\r\n",
               m.keyCenter, m.keyFollow, m.level[0], m.level[1], m.level[2], m.level[3], m.level[4],
               m.time[0], m.time[1], m.time[2], m.time[3], m.time[4]);
  return file.close();
}
