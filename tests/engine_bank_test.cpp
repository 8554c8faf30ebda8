// The built-in bank as stored data: program names, the three records hosts and files rely on,
// the value ranges of the designed sounds and the bytes every record must leave zero.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/synth_engine.h"

namespace {

constexpr int kNamedPrograms = 91;

struct NameCase {
  const char* patchName;
  const char* envName;
};

const NameCase kNames[kProgramCount] = {
    {"[*keep]", "type-01"},
    {"type-01 Sin", "type-01"},
    {"type-01 Rect2", "type-01"},
    {"type-01 Sin-N", "type-01"},
    {"type-01 Sin-X", "type-01"},
    {"Lead 01", "Lead 1"},
    {"Lead 02", "Lead 2"},
    {"Lead 03", "Lead 3"},
    {"Lead 04", "Lead 4"},
    {"Lead 05", "Lead 5"},
    {"Lead 06", "Lead 6"},
    {"Lead 07", "Lead 7"},
    {"Lead 08", "Lead 8"},
    {"Lead 09", "Lead 09"},
    {"Lead 10", "Lead 10"},
    {"Sequence 01", "Sequence 01"},
    {"Sequence 02", "Sequence 02"},
    {"Sequence 03", "Sequence 03"},
    {"Sequence 04", "Sequence 04"},
    {"Sequence 05", "Sequence 05"},
    {"Sequence 06", "Sequence 06"},
    {"Sequence 07", "Sequence 07"},
    {"Sequence 08", "Sequence 08"},
    {"Sequence 09", "Sequence 09"},
    {"Sequence 10", "Sequence 10"},
    {"Keys 01", "Keys 01"},
    {"Keys 02", "Keys 02"},
    {"Keys 03", "Keys 03"},
    {"Keys 04", "Keys 04"},
    {"Keys 05", "Keys 05"},
    {"Keys 06", "Keys 06"},
    {"Bass 01", "Bass 01"},
    {"Bass 02", "Bass 02"},
    {"Bass 03", "Bass 03"},
    {"Bass 04", "Bass 04"},
    {"Bass 05", "Bass 05"},
    {"Bass 06", "Bass 06"},
    {"Bass 07", "Bass 07"},
    {"Brass 01", "Brass 01"},
    {"Brass 02", "Brass 02"},
    {"Brass 03", "Brass 03"},
    {"Brass 04", "Brass 04"},
    {"Pad 01", "Pad 1"},
    {"Pad 02", "Pad 2"},
    {"Pad 03", "Pad 3"},
    {"Pad 04", "Pad 4"},
    {"Pad 05", "Pad 5"},
    {"Pad 06", "Pad 6"},
    {"Pad 07", "Pad 7"},
    {"Pad 08", "Pad 08"},
    {"Strings 01", "Strings 1"},
    {"Strings 02", "Strings 2"},
    {"Strings 03", "Strings 3"},
    {"Strings 04", "Strings 04"},
    {"Strings 05", "Strings 05"},
    {"A.Piano 01", "A.Piano 1"},
    {"A.Piano 02", "A.Piano 2"},
    {"E.Piano 01", "E.Piano 1"},
    {"E.Piano 02", "E.Piano 2"},
    {"E.Piano 03", "E.Piano 3"},
    {"E.Piano 04", "E.Piano 4"},
    {"E.Piano 05", "E.Piano 5"},
    {"E.Piano 06", "E.Piano 6"},
    {"E.Piano 07", "E.Piano 07"},
    {"Organ 01", "Organ 01"},
    {"A.Guitar 01", "A.Guitar 1"},
    {"A.Guitar 02", "A.Guitar 2"},
    {"A.Guitar 03", "A.Guitar 3"},
    {"A.Guitar 04", "A.Guitar 04"},
    {"A.Guitar 05", "A.Guitar 05"},
    {"E.Guitar 01", "E.Guitar 01"},
    {"E.Guitar 02", "E.Guitar 02"},
    {"E.Guitar 03", "E.Guitar 03"},
    {"E.Guitar 04", "E.Guitar 04"},
    {"E.Guitar 05", "E.Guitar 05"},
    {"E.Guitar 06", "E.Guitar 06"},
    {"E.Guitar 07", "E.Guitar 07"},
    {"Bell 01", "Bell 1"},
    {"Bell 02", "Bell 2"},
    {"Bell 03", "Bell 3"},
    {"Bell 04", "Bell 4"},
    {"Bell 05", "Bell 5"},
    {"Bell 06", "Bell 6"},
    {"Bell 07", "Bell 7"},
    {"Bell 08", "Bell 8"},
    {"Drum 01", "Drum 013"},
    {"Scratch 01", "Scratch 01"},
    {"Scratch 02", "Scratch 02"},
    {"Explosion", "Explosion"},
    {"Beam", "Beam"},
    {"Wah!", "Wah!"},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
};

// A stored name must end inside its field and leave the rest of the field zero, since files and
// chunks carry every byte.
::testing::AssertionResult storedName(const char* field, size_t size, const char* expected) {
  const void* end = std::memchr(field, 0, size);
  if (end == nullptr) return ::testing::AssertionFailure() << "no terminator in the field";
  for (size_t i = static_cast<const char*>(end) - field; i < size; ++i) {
    if (field[i] != 0) return ::testing::AssertionFailure() << "byte " << i << " after the name";
  }
  if (std::string(field) != expected) {
    return ::testing::AssertionFailure() << '"' << field << "\" instead of \"" << expected << '"';
  }
  return ::testing::AssertionSuccess();
}

TEST(BuiltinBank, NamesFollowTheProgramList) {
  for (int p = 0; p < kProgramCount; ++p) {
    SCOPED_TRACE(p);
    const PatchRecord& r = kBuiltinBank[p];
    EXPECT_TRUE(storedName(r.patchName, sizeof r.patchName, kNames[p].patchName));
    EXPECT_TRUE(storedName(r.envName, sizeof r.envName, kNames[p].envName));
  }
}

const PatchRecord kKeep = {
    .chunkZero = 0,
    .chunkTag = {},
    .chunkSize = 0,
    .chunkSizeCheck = 0,
    .patchName = "[*keep]",
    .gain = 100,
    .window = 70,
    .modLevel = 70,
    .modTimes = 7,
    .modX = 1.0f,
    .modY = 0.0f,
    .hpfCutoff = 10.0f,
    .lpfCutoff = 4900.0f,
    .chorusFreq = 4.9f,
    .chorusDepth = 0.2f,
    .envVelocity = 0,
    .envAttack = 0,
    .envSustain = 0,
    .envSet = 0,
    .pitchStart = 0,
    .pitchAttack = 0,
    .pitchEnd = 0,
    .padding = 0,
    .wave = {.type = WaveSin,
             .cycles = 1,
             .padding = {},
             .mix = 1.0f,
             .param = {0, 11.7f, 0, 3.44f, 1.86f, 0, 1.86f}},
    .envName = "type-01",
    .volumeEnv = {38, 9, {30, 100, 26, 2, 0}, 0, {2, 50, 200, 7000, 30}},
    .pitchEnv = {38, 9, {-15, 1, -1, 0, -10}, 0, {15, 10, 100, 1000, 30}},
    .modEnv = {38, 9, {30, 70, 10, 2, 50}, 0, {2, 5, 10, 300, 25}},
};

const PatchRecord kLead03 = {
    .chunkZero = 0,
    .chunkTag = {},
    .chunkSize = 0,
    .chunkSizeCheck = 0,
    .patchName = "Lead 03",
    .gain = 100,
    .window = 0,
    .modLevel = 0,
    .modTimes = 0,
    .modX = 0.0f,
    .modY = 0.0f,
    .hpfCutoff = 10.0f,
    .lpfCutoff = 100000.0f,
    .chorusFreq = 6.0f,
    .chorusDepth = 0.2f,
    .envVelocity = 0,
    .envAttack = 0,
    .envSustain = 0,
    .envSet = 0,
    .pitchStart = 0,
    .pitchAttack = 0,
    .pitchEnd = 0,
    .padding = 0,
    .wave = {.type = WaveSinN,
             .cycles = 1,
             .padding = {},
             .mix = 1.0f,
             .param = {0, 0.55f, 6.0f, 0, 0, 0.99f, 0}},
    .envName = "Lead 3",
    .volumeEnv = {32, 5, {1, 100, 70, 80, 0}, 0, {15, 30, 390, 200, 80}},
    .pitchEnv = {32, 5, {30, 0, 0, 1, -20}, 0, {45, 20, 50, 2000, 70}},
    .modEnv = {32, 5, {10, 100, 70, 75, 10}, 0, {120, 65, 100, 50, 90}},
};

const PatchRecord kDrum01 = {
    .chunkZero = 0,
    .chunkTag = {},
    .chunkSize = 0,
    .chunkSizeCheck = 0,
    .patchName = "Drum 01",
    .gain = 100,
    .window = 0,
    .modLevel = 100,
    .modTimes = 1,
    .modX = 10.0f,
    .modY = 5.9f,
    .hpfCutoff = 10.0f,
    .lpfCutoff = 10000.0f,
    .chorusFreq = 7.46f,
    .chorusDepth = 0.17f,
    .envVelocity = 0,
    .envAttack = 0,
    .envSustain = 0,
    .envSet = 16,
    .pitchStart = 100,
    .pitchAttack = 4,
    .pitchEnd = -100,
    .padding = 0,
    .wave = {.type = WaveSin,
             .cycles = 1,
             .padding = {},
             .mix = 1.0f,
             .param = {0.2f, 0.02f, 0.72f, 0, 20.0f, 20.0f, 5.72f}},
    .envName = "Drum 013",
    .volumeEnv = {64, 5, {0, 100, 35, 5, 0}, 0, {2, 100, 390, 4500, 80}},
    .pitchEnv = {64, 5, {120, -6, -1, -100, -100}, 0, {2, 20, 50, 150, 70}},
    .modEnv = {64, 5, {10, 100, 10, 2, 5}, 0, {2, 3, 15, 300, 90}},
};

// Every byte counts: these records travel in chunks and patch files.
::testing::AssertionResult sameBytes(const PatchRecord& actual, const PatchRecord& expected) {
  const auto* a = reinterpret_cast<const unsigned char*>(&actual);
  const auto* e = reinterpret_cast<const unsigned char*>(&expected);
  for (int i = 0; i < kPatchBytes; ++i) {
    if (a[i] != e[i]) {
      return ::testing::AssertionFailure() << "first difference at offset " << i << ": "
                                           << int(a[i]) << " instead of " << int(e[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(BuiltinBank, KeepLead03AndDrum01AreExact) {
  EXPECT_TRUE(sameBytes(kBuiltinBank[0], kKeep));
  EXPECT_TRUE(sameBytes(kBuiltinBank[7], kLead03));
  EXPECT_TRUE(sameBytes(kBuiltinBank[85], kDrum01));
}

bool oneOf(int v, std::initializer_list<int> allowed) {
  for (int a : allowed) {
    if (v == a) return true;
  }
  return false;
}

void expectEnvelope(const EnvelopeSpec& e, int lowest, int highest) {
  EXPECT_TRUE(oneOf(e.keyCenter, {32, 38, 64})) << int(e.keyCenter);
  EXPECT_TRUE(oneOf(e.keyFollow, {2, 5, 9, 10})) << int(e.keyFollow);
  for (int8_t level : e.level) {
    EXPECT_GE(level, lowest);
    EXPECT_LE(level, highest);
  }
  for (int32_t time : e.time) {
    EXPECT_GE(time, 1);
    EXPECT_LE(time, 7000);
  }
}

TEST(BuiltinBank, NamedRecordsStayWithinTheirRanges) {
  for (int p = 0; p < kNamedPrograms; ++p) {
    SCOPED_TRACE(p);
    const PatchRecord& r = kBuiltinBank[p];
    EXPECT_EQ(r.gain, p == 60 ? 101 : 100);
    EXPECT_EQ(r.envVelocity, 0);
    EXPECT_GE(r.window, 0);
    EXPECT_LE(r.window, 100);
    EXPECT_GE(r.modLevel, 0);
    EXPECT_LE(r.modLevel, 100);
    // "Lead 03" is the one record outside these two ranges, checked exactly above.
    if (p != 7) {
      EXPECT_GE(r.modTimes, 1);
      EXPECT_LE(r.modTimes, 20);
      EXPECT_GE(r.lpfCutoff, 1081.0f);
      EXPECT_LE(r.lpfCutoff, 10000.0f);
    }
    EXPECT_GE(r.modX, 0.0f);
    EXPECT_LE(r.modX, 10.0f);
    EXPECT_GE(r.modY, 0.0f);
    EXPECT_LE(r.modY, 5.9f);
    EXPECT_GE(r.hpfCutoff, 10.0f);
    EXPECT_LE(r.hpfCutoff, 219.0f);
    EXPECT_GE(r.chorusFreq, 0.1f);
    EXPECT_LE(r.chorusFreq, 20.0f);
    EXPECT_GE(r.chorusDepth, 0.0f);
    EXPECT_LE(r.chorusDepth, 1.0f);
    for (int8_t v : {r.envAttack, r.envSustain, r.pitchStart, r.pitchAttack, r.pitchEnd}) {
      EXPECT_GE(v, -100);
      EXPECT_LE(v, 100);
    }
    // The envelope "Type" control offers this entry's set; an empty slot would offer nothing.
    EXPECT_GE(r.envSet, 0);
    EXPECT_LT(r.envSet, kNamedPrograms);
    EXPECT_GE(r.wave.type, WaveSin);
    EXPECT_LE(r.wave.type, WaveSinX);
    for (float v : r.wave.param) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 20.0f);
    }
    expectEnvelope(r.volumeEnv, 0, 100);
    expectEnvelope(r.pitchEnv, -109, 123);
    expectEnvelope(r.modEnv, 0, 100);
  }
}

bool allZero(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST(BuiltinBank, FixedFieldsAndEmptySlots) {
  for (int p = 0; p < kNamedPrograms; ++p) {
    SCOPED_TRACE(p);
    const PatchRecord& r = kBuiltinBank[p];
    EXPECT_EQ(r.chunkZero, 0);
    EXPECT_TRUE(allZero(r.chunkTag, sizeof r.chunkTag));
    EXPECT_EQ(r.chunkSize, 0);
    EXPECT_EQ(r.chunkSizeCheck, 0);
    EXPECT_EQ(r.wave.cycles, 1);
    EXPECT_EQ(r.wave.mix, 1.0f);
    EXPECT_EQ(r.padding, 0);
    EXPECT_TRUE(allZero(r.wave.padding, sizeof r.wave.padding));
    EXPECT_EQ(r.volumeEnv.padding, 0);
    EXPECT_EQ(r.pitchEnv.padding, 0);
    EXPECT_EQ(r.modEnv.padding, 0);
  }
  for (int p = kNamedPrograms; p < kProgramCount; ++p) {
    EXPECT_TRUE(allZero(&kBuiltinBank[p], sizeof(PatchRecord))) << p;
  }
}

}  // namespace
