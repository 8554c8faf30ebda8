// The developer's text files: paths beside the library, the exported source text byte for byte,
// and envelopes read back from rows, including rows that are short, over-long or out of range.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/synth_engine.h"
#include "persist/diagnostic_files.h"
#include "tests/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A path of the table in the system's own form: Windows separates folders with backslashes.
std::string native(const char* path) {
  // A copy is made because the table's strings are constants and the separators are changed in
  // place.
  std::string text = path;
#if defined(_WIN32)
  std::replace(text.begin(), text.end(), '/', '\\');
#endif
  return text;
}

// One call of siblingPath and the buffer it must leave behind.
struct SiblingCase {
  const char* modulePath;
  // Room given to the call, terminator included.
  size_t size;
  bool fits;
  // The buffer's text after the call; a refusal leaves the empty string.
  const char* expected;
};

// Sizes 23 and 22 are the two sides of the limit: 22 characters plus the terminator fit in 23
// bytes, and one byte less is refused. Nothing is shortened to fit.
TEST(SiblingPathTest, ReplacesTheFileNameAndRefusesWhatDoesNotFit) {
  // "/usr/lib/vst/debug.txt" is 22 characters and its terminator.
  const SiblingCase kCases[] = {
      {"/usr/lib/vst/Kestrune.so", 260, true, "/usr/lib/vst/debug.txt"},
      {"/usr/lib/vst/Kestrune.so", 23, true, "/usr/lib/vst/debug.txt"},
      {"/usr/lib/vst/Kestrune.so", 22, false, ""},
      {"/usr/lib/vst/", 260, true, "/usr/lib/vst/debug.txt"},
      {"/Kestrune.so", 260, true, "/debug.txt"},
      {"Kestrune.so", 260, true, "debug.txt"},
      {"", 260, true, "debug.txt"},
      {"/a/b.c/Kestrune", 260, true, "/a/b.c/debug.txt"},
      {"/usr/lib/vst/Kestrune.so", 1, false, ""},
  };
  for (const SiblingCase& c : kCases) {
    SCOPED_TRACE(std::string(c.modulePath) + " in " + std::to_string(c.size));
    // The eight extra bytes are a guard behind the size that the call is told about. The '#' fill
    // makes a stray write there visible.
    std::vector<char> buffer(c.size + 8, '#');
    EXPECT_EQ(siblingPath(native(c.modulePath).c_str(), kDebugFileName, buffer.data(), c.size),
              c.fits);
    // For a refusal this needs a terminator in the first byte, so siblingPath must clear the
    // buffer as well as answer false.
    EXPECT_STREQ(buffer.data(), native(c.expected).c_str());
    // Nothing lands past the size given.
    EXPECT_EQ(std::string(buffer.begin() + std::ptrdiff_t(c.size), buffer.end()), "########");
  }
  char none = '#';
  // With size 0 there is no room even for a terminator, so the one byte must stay as it was.
  EXPECT_FALSE(siblingPath("/usr/lib/vst/Kestrune.so", kOutFileName, &none, 0));
  EXPECT_EQ(none, '#');
  char path[16];
  EXPECT_FALSE(siblingPath(nullptr, kOutFileName, path, sizeof path));
  EXPECT_FALSE(siblingPath("/a/b.so", nullptr, path, sizeof path));
}

// Gives each test a folder of its own, so an export or a debug.txt from one test cannot reach
// another. Tests export with exportLines, place input with writeText and read it back with
// importInto.
class DiagnosticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-diag-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs a writable string, and folder_
    // can be set only after it.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const char* name) const { return (folder_ / name).string(); }

  void writeText(const std::string& name, const std::string& text) const {
    // Binary mode keeps a lone line feed and a CR LF as given; text mode on Windows would turn the
    // first into the second and blur the cases.
    std::ofstream out(path(name.c_str()), std::ios::binary | std::ios::trunc);
    // Writes the string by its size, so a NUL inside it reaches the file too.
    out << text;
  }
  std::string readText(const std::string& name) const {
    std::ifstream in(path(name.c_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The export of patch, cut into lines at CR LF. Fails the test if any line feed stands alone
  // or the text does not end with a line end.
  Lines exportLines(const PatchRecord& patch) const {
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
    // function that returns one. Callers that index the lines therefore check their number first.
    EXPECT_TRUE(writePatchSource(path(kOutFileName).c_str(), patch));
    const std::string text = readText(kOutFileName);
    Lines lines;
    size_t start = 0;
    // Each round starts two bytes past the last CR LF. For "ab\r\ncd\r\n" the lines end at 2 and
    // 6, and start finishes at 8, the size of the text, which the check after the loop relies on.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
      EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
      EXPECT_EQ(lines.back().find('\r'), std::string::npos) << lines.back();
    }
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
  }

  // Reads debug.txt into copies of patch's envelopes; answers the three, in file order.
  struct Envelopes {
    // The order matters: importInto fills the three by position, and as they share one type the
    // compiler would not notice a swap.
    EnvelopeSpec volume, pitch, modulation;
  };
  Envelopes importInto(const PatchRecord& patch, bool* opened = nullptr) const {
    // Fields that the file does not supply keep the patch's values, which is how the tests tell a
    // field that was read from one left alone.
    Envelopes e{patch.volumeEnv, patch.pitchEnv, patch.modEnv};
    const bool ok = readEnvelopeRows(path(kDebugFileName).c_str(), e.volume, e.pitch, e.modulation);
    if (opened) *opened = ok;
    return e;
  }

  fs::path folder_;
};

bool startsWith(const std::string& text, const std::string& start) {
  // compare cuts the range to the text's length, so a text shorter than start is unequal and
  // nothing is read past its end.
  return text.compare(0, start.size(), start) == 0;
}

// Leaves out the member between level and time, written as 0 in the initialisers below. No row
// supplies it, so after an import it still holds what the starting envelope had.
bool sameEnvelope(const EnvelopeSpec& a, const EnvelopeSpec& b) {
  return a.keyCenter == b.keyCenter && a.keyFollow == b.keyFollow &&
         std::memcmp(a.level, b.level, sizeof a.level) == 0 &&
         std::memcmp(a.time, b.time, sizeof a.time) == 0;
}

// Gives "1 2 | 3 4 5 6 7 | 8 9 10 11 12" for an envelope holding those numbers. to_string takes
// the int8_t levels as int, so they print as numbers and not as characters.
std::string describe(const EnvelopeSpec& e) {
  std::string s = std::to_string(e.keyCenter) + " " + std::to_string(e.keyFollow) + " |";
  for (int8_t l : e.level)
    s += " " + std::to_string(l);
  s += " |";
  for (int32_t t : e.time)
    s += " " + std::to_string(t);
  return s;
}

// A macro, so that a failure names the line of the test. An expected value written with braces
// needs parentheses around it, because the preprocessor splits arguments at commas inside braces.
#define EXPECT_ENVELOPE(actual, expected) \
  EXPECT_TRUE(sameEnvelope(actual, expected)) << describe(actual) << "\n vs " << describe(expected)

// The keep slot's sound, whose stored pitch values (all 0) differ from its pitch levels.
const Lines kKeepSlotSource = {
    "\t/*--- 000 ------------------------------------------------------------------------------"
    "----------------*/",
    "\t0, \"\", 0, 0,\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x60\x83\x83\x83\x93\x83\x4E\x8E\xAF\x95\xCA\x97\x70\x83\x66\x81\x5B\x83\x5E"
    "\t\t\t\t\t\t*/",
    "\t\"[*keep]\",\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x70\x83\x62\x83\x60\x96\xBC\t\t\t\t\t\t\t\t\t*/",
    "\t100,  70,\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x89\xB9\x97\xCA\x83\x51\x83\x43\x83\x93\x81\x41\x83\x41\x83\x93\x83\x60\x83\x47\x83\x43"
    "\x83\x8A\x83\x41\x83\x58\t\t\t\t*/",
    "\t 70,  7, 1.00, 0.00,\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x82\x83\x57\x83\x85\x83\x8C\x81\x5B\x83\x56\x83\x87\x83\x93\t\t\t\t\t\t\t*/",
    "\t 10,  4900,\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "HPF/LPF\x82\xCC\x83\x4A\x83\x62\x83\x67\x83\x49\x83\x74\x8E\xFC\x94\x67\x90\x94\t\t\t\t*/",
    "\t4.90, 0.20,\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x52\x81\x5B\x83\x89\x83\x58\x82\xCC\x8E\xFC\x94\x67\x90\x94\x81\x5E\x90\x55\x95\x9D"
    "\t\t\t\t\t*/",
    "\t 0,  0,  0,  0,\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x82\xCC\x95\xCF\x89\xBB\x97\xCA"
    "\t\t\t\t\t\t*/",
    "\t +0,  +0,  +0,\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x73\x83\x62\x83\x60\x82\xCC\x92\xB2\x90\xAE\x92\x6C\t\t\t\t\t\t\t*/",
    "\t1,  1, +1.00, 0.00, 11.70, 0.00, 3.44, 1.86, 0.00, 1.86,\t\t/* "
    "\x94\x67\x8C\x60\x90\xB6\x90\xAC\x97\x70\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E"
    "1\t\t\t\t\t*/",
    "\t\"type-01\",\t\t\t\t\t\t\t\t\t\t\t\t\t/* "
    "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x96\xBC\t\t\t\t\t\t\t*/",
    "\t38, +9, 30,100, 26,  2,  0,    2,  50, 200,7000,  30,\t\t/* "
    "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x81\x46\x89\xB9\x97\xCA\t\t\t\t\t\t*/",
    "\t38, +9, +0, +0, -1, +0,-10,   15,  10, 100,1000,  30,\t\t/* "
    "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x81\x46\x89\xB9\x92\xF6\t\t\t\t\t\t*/",
    "\t38, +9, 30, 70, 10,  2, 50,    2,   5,  10, 300,  25,\t\t/* "
    "\x83\x47\x83\x93\x83\x78\x83\x8D\x81\x5B\x83\x76\x81\x46\x83\x82\x83\x57\x83\x85\x83\x8C"
    "\x81\x5B\x83\x56\x83\x87\x83\x93\t\t\t*/",
};

TEST_F(DiagnosticFilesTest, ExportsTheKeepSlotByteForByte) {
  const Lines lines = exportLines(kBuiltinBank[0]);
  // Stops here on a different count, since the loop indexes both lists by the same i.
  ASSERT_EQ(lines.size(), kKeepSlotSource.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], kKeepSlotSource[i]) << "line " << i + 1;
  // The separator's rule: 94 dashes after the number.
  EXPECT_EQ(lines[0].find("000 " + std::string(94, '-') + "*/"), 7u);
}

TEST_F(DiagnosticFilesTest, ExportsWideValuesInFullAndAReplacedFile) {
  // An earlier file longer than the export. If it were overwritten without being cut, x's would
  // remain after the last CR LF and exportLines would report them.
  writeText(kOutFileName, std::string(5000, 'x'));
  PatchRecord patch = kBuiltinBank[7];  // a cutoff beyond its knob's range, no cycles
  patch.gain = 200;
  const Lines lines = exportLines(patch);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_PRED2(startsWith, lines[3], "\t200,   0,\t");
  EXPECT_PRED2(startsWith, lines[4], "\t  0,  0, 0.00, 0.00,\t");
  // The keep slot's 4900 is padded to five places. 100000 needs six, so the line grows by one
  // character and no digit is lost.
  EXPECT_PRED2(startsWith, lines[5], "\t 10, 100000,\t");
}

TEST_F(DiagnosticFilesTest, ShowsTheMixAsOneWhateverItHolds) {
  // The later values would spoil the column if they were printed: 1e30 has 31 digits before the
  // point, and NAN and INFINITY have none.
  const float kMixes[] = {1.0f, 0.0f, 0.5f, -3.0f, 1e30f, NAN, INFINITY};
  for (float mix : kMixes) {
    SCOPED_TRACE(mix);
    PatchRecord patch = kBuiltinBank[1];
    patch.wave.mix = mix;
    const Lines lines = exportLines(patch);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_PRED2(startsWith, lines[9], "\t1,  1, +1.00, ");
  }
}

TEST_F(DiagnosticFilesTest, PrintsUnterminatedNamesWithinTheirFields) {
  PatchRecord patch = kBuiltinBank[0];
  // Filling the whole field leaves no terminator. The closing quote straight after 24 P's, or 16
  // E's, shows that the export stops at the field's size and does not run on into the next member.
  std::memset(patch.patchName, 'P', sizeof patch.patchName);
  std::memset(patch.envName, 'E', sizeof patch.envName);
  const Lines lines = exportLines(patch);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_PRED2(startsWith, lines[2], "\t\"" + std::string(24, 'P') + "\",\t");
  EXPECT_PRED2(startsWith, lines[10], "\t\"" + std::string(16, 'E') + "\",\t");
}

TEST_F(DiagnosticFilesTest, AnExportThatCannotBeOpenedAnswersFalse) {
  // Three ways to fail: a parent folder that does not exist, a folder where the file should be,
  // and no path.
  EXPECT_FALSE(writePatchSource(path("missing/out.txt").c_str(), kBuiltinBank[0]));
  EXPECT_FALSE(writePatchSource(folder_.string().c_str(), kBuiltinBank[0]));
  EXPECT_FALSE(writePatchSource(nullptr, kBuiltinBank[0]));
}

// The envelopes an export describes: the pitch envelope with the pitch values in L0, L1 and L3.
EnvelopeSpec exportedPitch(const PatchRecord& patch) {
  EnvelopeSpec pitch = patch.pitchEnv;
  // Levels 2 and 4 stay those of the pitch envelope. In the keep slot's row "+0, +0, -1, +0,-10"
  // the -1 and -10 come from there, and the zeros are the three pitch values.
  pitch.level[0] = patch.pitchStart;
  pitch.level[1] = patch.pitchAttack;
  pitch.level[3] = patch.pitchEnd;
  return pitch;
}

// Lines 11 to 14 of the export, as the rows of debug.txt.
std::string envelopeRowsOf(const Lines& exported) {
  std::string text;
  // Index 10 is the line with the envelope's name. It serves as the caption that the reader skips,
  // so the volume row at index 11 is the first one read.
  for (size_t i = 10; i < 14; ++i)
    text += exported[i] + "\r\n";
  return text;
}

TEST_F(DiagnosticFilesTest, ExportedEnvelopeLinesReadBackAsTheEnvelopes) {
  PatchRecord extreme = kBuiltinBank[20];
  // The limits of both types, so that the widest numbers an export can print must also read back
  // unchanged.
  extreme.volumeEnv = {-128, -128, {-128, 127, -1, 0, 100}, 0, {INT32_MIN, INT32_MAX, 0, -1, 9999}};
  extreme.pitchStart = -128;
  extreme.pitchAttack = 127;
  extreme.pitchEnd = -100;
  std::vector<PatchRecord> patches(kBuiltinBank, kBuiltinBank + kProgramCount);
  patches.push_back(extreme);
  for (const PatchRecord& patch : patches) {
    // strnlen, because a name that fills its field has no terminator.
    SCOPED_TRACE(std::string(patch.patchName, strnlen(patch.patchName, kPatchNameBytes)));
    writeText(kDebugFileName, envelopeRowsOf(exportLines(patch)));
    // Start from values no sound holds, so that a field not read shows.
    PatchRecord other;
    std::memset(&other, 0x5A, sizeof other);
    // The starting bytes read as 90 in a level and 1515870810 in a time.
    const Envelopes e = importInto(other);
    EXPECT_ENVELOPE(e.volume, patch.volumeEnv);
    EXPECT_ENVELOPE(e.pitch, exportedPitch(patch));
    EXPECT_ENVELOPE(e.modulation, patch.modEnv);
  }
}

TEST_F(DiagnosticFilesTest, AMissingOrEmptyFileChangesNothing) {
  const PatchRecord& patch = kBuiltinBank[33];
  // Starts as true, so that the false below can only come from the call.
  bool opened = true;
  Envelopes e = importInto(patch, &opened);
  EXPECT_FALSE(opened);
  EXPECT_ENVELOPE(e.volume, patch.volumeEnv);

  // From no text at all to rows of bare commas, blanks or a lone minus sign. None holds a number,
  // so opening succeeds and no field changes.
  const char* kTexts[] = {"", "\n", "caption only\r\n", "caption\n\n\n\n\n", "x\n,,,\n \t\n-\n"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    writeText(kDebugFileName, text);
    e = importInto(patch, &opened);
    EXPECT_TRUE(opened);
    EXPECT_ENVELOPE(e.volume, patch.volumeEnv);
    EXPECT_ENVELOPE(e.pitch, patch.pitchEnv);
    EXPECT_ENVELOPE(e.modulation, patch.modEnv);
  }
}

// A single row, without its line end, and the volume envelope it must produce.
struct RowCase {
  const char* row;
  EnvelopeSpec expected;  // read into {1, 2, {3, 4, 5, 6, 7}, 0, {8, 9, 10, 11, 12}}
};

TEST_F(DiagnosticFilesTest, ARowChangesOnlyTheFieldsItSupplies) {
  const EnvelopeSpec kStart = {1, 2, {3, 4, 5, 6, 7}, 0, {8, 9, 10, 11, 12}};
  // Reading goes on only while a comma directly follows each number. In "70, -9, 50 60, 70," the
  // 50 is stored and the blank after it ends the row; "0x10" gives 0 and stops at the x. The last
  // number needs no comma, and blanks or a plus sign may come before a number.
  const RowCase kRows[] = {
      {"64, 5, -1, 2, -3, 4, -5, 100, 200,",
       {64, 5, {-1, 2, -3, 4, -5}, 0, {100, 200, 10, 11, 12}}},
      {"64, 5, -1, 2, -3, 4, -5, 100, 200", {64, 5, {-1, 2, -3, 4, -5}, 0, {100, 200, 10, 11, 12}}},
      {"70, -9,", {70, -9, {3, 4, 5, 6, 7}, 0, {8, 9, 10, 11, 12}}},
      {"70, -9, 50 60, 70,", {70, -9, {50, 4, 5, 6, 7}, 0, {8, 9, 10, 11, 12}}},
      {"70 , 80,", {70, 2, {3, 4, 5, 6, 7}, 0, {8, 9, 10, 11, 12}}},
      {"+70,\t +80,10,", {70, 80, {10, 4, 5, 6, 7}, 0, {8, 9, 10, 11, 12}}},
      {"0x10, 5,", {0, 2, {3, 4, 5, 6, 7}, 0, {8, 9, 10, 11, 12}}},
      {"a, 5,", kStart},
      // More than twelve: the rest of the row is not read.
      {"0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 99,", {0, 0, {0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0}}},
      // Bytes keep their low 8 bits; times beyond int32 stop at its limits.
      {"300, -129, 256, 255, 128, -1, 1000, 99999999999, -99999999999, 2147483647, -2147483648,"
       " 99999999999999999999999,",
       {44,
        127,
        {0, -1, -128, -1, -24},
        0,
        {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}}},
  };
  // In the table's last row 300 becomes 44 (300 - 256), -129 becomes 127, and 1000 becomes -24:
  // its low byte is 232, which is 232 - 256 as a signed byte.
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.row);
    // The row stands in the volume envelope's place and no row follows it, so the pitch envelope
    // must keep its start values.
    writeText(kDebugFileName, std::string("caption\n") + c.row + "\n");
    PatchRecord patch{};
    patch.volumeEnv = kStart;
    patch.pitchEnv = kStart;
    const Envelopes e = importInto(patch);
    EXPECT_ENVELOPE(e.volume, c.expected);
    EXPECT_ENVELOPE(e.pitch, kStart);
  }
}

TEST_F(DiagnosticFilesTest, OnlyTheThreeRowsAfterTheCaptionAreRead) {
  // The digit names the line a value came from. The first line looks like a row but is the caption
  // by position, and the fifth lies beyond the three rows. One CR LF among the line feeds shows
  // that both endings work.
  writeText(kDebugFileName,
            "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,\n"
            "2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,\n"
            "3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,\r\n"
            "4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,\n"
            "5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,\n");
  PatchRecord patch{};
  const Envelopes e = importInto(patch);
  EXPECT_ENVELOPE(e.volume, (EnvelopeSpec{2, 2, {2, 2, 2, 2, 2}, 0, {2, 2, 2, 2, 2}}));
  EXPECT_ENVELOPE(e.pitch, (EnvelopeSpec{3, 3, {3, 3, 3, 3, 3}, 0, {3, 3, 3, 3, 3}}));
  EXPECT_ENVELOPE(e.modulation, (EnvelopeSpec{4, 4, {4, 4, 4, 4, 4}, 0, {4, 4, 4, 4, 4}}));
}

TEST_F(DiagnosticFilesTest, TheTailOfALongLineIsNotTakenForTheNextRow) {
  const std::string kRow2 = "2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,";
  // The nines stand at the end of the long line. A reader that resumed in the middle of it would
  // deliver them as a row of their own.
  const std::string kTail = "9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,";
  const EnvelopeSpec kTwos = {2, 2, {2, 2, 2, 2, 2}, 0, {2, 2, 2, 2, 2}};
  const EnvelopeSpec kThrees = {3, 3, {3, 3, 3, 3, 3}, 0, {3, 3, 3, 3, 3}};
  const EnvelopeSpec kFours = {4, 4, {4, 4, 4, 4, 4}, 0, {4, 4, 4, 4, 4}};
  // A row of exactly 259 characters fits; one more, or several buffers' worth, must not shift the
  // rows after it. The long line may be the caption or a row, and may hold a NUL.
  for (size_t length : {size_t(259), size_t(260), size_t(261), size_t(1000)}) {
    for (bool inCaption : {false, true}) {
      for (bool withNul : {false, true}) {
        SCOPED_TRACE(std::to_string(length) + (inCaption ? " caption" : " row") +
                     (withNul ? " with NUL" : ""));
        std::string longLine = inCaption ? std::string("caption") : kRow2;
        // Appended as a character, since the literal "\0" would add nothing. A reader that
        // measured the line with strlen would see it end here, with no line feed.
        if (withNul) longLine += '\0';
        // Blanks fill the middle. The row and the tail are 35 characters each, so a length of 1000
        // without a NUL takes 930 blanks. The shortest case still needs 188, so the unsigned
        // subtraction cannot wrap.
        longLine += std::string(length - longLine.size() - kTail.size(), ' ') + kTail;
        ASSERT_EQ(longLine.size(), length);
        const std::string text =
            inCaption ? longLine + "\n" + kRow2 + "\n3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,\n" +
                            "4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,\n"
                      : "caption\n" + longLine + "\n3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,\n" +
                            "4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,\n";
        writeText(kDebugFileName, text);
        PatchRecord patch{};
        const Envelopes e = importInto(patch);
        // With a long row, its first twelve numbers fill the envelope and the nines are ignored; a
        // shifted row would put nines in the pitch. With a long caption, a shift would put them
        // here.
        EXPECT_ENVELOPE(e.volume, kTwos);
        EXPECT_ENVELOPE(e.pitch, kThrees);
        EXPECT_ENVELOPE(e.modulation, kFours);
      }
    }
  }
}

}  // namespace
