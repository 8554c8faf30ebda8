// The 24 parameters: what each write stores, regenerates and marks for redraw, what each read
// answers and shows, and what a faulty host's index or value can and cannot reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "engine/synth_engine.h"
#include "tests/engine_fixture.h"

namespace {

enum FieldKind { Int8, Uint8, Float };

constexpr size_t kShapeOffset = offsetof(PatchRecord, wave) + offsetof(WaveRecipe, param);
constexpr float kSentinel = 7.0f;  // no rebuild leaves this in a table, a filter or the chorus
constexpr int kEnvelopeSetParam = 17;
constexpr int kProgramLead03 = 7;
constexpr int kEmptySlot = 95;

struct ParamCase {
  int index;
  size_t offset;
  FieldKind kind;
  double stored[3];  // after writing 0, 0.5 and 1
  const char* text[3];
  float readBack[3];
  int groups;         // what rebuildTables regenerates after the write
  const char* marks;  // controls marked for redraw by the write at 0.5 (x: extra, p: parameter)
};

const float kWrites[3] = {0.0f, 0.5f, 1.0f};

#define AT(field) offsetof(PatchRecord, field)
// clang-format off
const ParamCase kParams[kParameterCount] = {
    {ParamModLevel, AT(modLevel), Int8, {0, 50, 100}, {"0", "50", "100"}, {0, 0.5f, 1}, RebuildModWave, ""},
    {ParamModTimes, AT(modTimes), Int8, {1, 10, 20}, {"1", "10", "20"}, {0, 0.47368422f, 1}, RebuildModWave, ""},
    {ParamModX, AT(modX), Float, {0, 2.5, 10}, {"0.00", "2.50", "10.00"}, {0, 0.5f, 1}, RebuildModWave, ""},
    {ParamModY, AT(modY), Float, {0, 0.5f * 5.9f, 5.9f}, {"0.00", "2.95", "5.90"}, {0, 0.5f, 1},
     RebuildModWave, ""},
    // 10 + int(372.5): the read-back of 382 Hz falls just short of the written 0.5.
    {ParamHighPass, AT(hpfCutoff), Float, {10, 382, 1500}, {"10", "382", "1500"}, {0, 0.4996643f, 1},
     RebuildFilters, ""},
    {ParamLowPass, AT(lpfCutoff), Float, {1000, 3250, 10000}, {"1000", "3250", "10000"}, {0, 0.5f, 1},
     RebuildFilters, ""},
    {ParamChorusFreq, AT(chorusFreq), Float, {0.1f, 0.5f * 19.9f + 0.1f, 20}, {"0.10", "10.05", "20.00"},
     {ParamModLevel, 0.5f, 1}, RebuildChorus, ""},
    {ParamChorusDepth, AT(chorusDepth), Float, {0, 0.25, 1}, {"0.00", "0.25", "1.00"}, {0, 0.5f, 1},
     RebuildChorus, ""},
    // Type 5 uses two shape values: the type's own knob recolouring marks all seven.
    {ParamWaveType, AT(wave.type), Int8, {0, 5, 10}, {"0", "5", "10"}, {0, 0.5f, 1}, RebuildMainWave,
     "x7 p10 p11 p12 p13 p14 p15 p16"},
    {ParamWindow, AT(window), Int8, {0, 50, 100}, {"0", "50", "100"}, {0, 0.5f, 1}, RebuildMainWave, "x7"},
    {ParamShape1, kShapeOffset + 0, Float, {0, 5, 20}, {"0.00", "5.00", "20.00"}, {0, 0.5f, 1},
     RebuildMainWave, "x7"},
    {ParamShape2, kShapeOffset + 4, Float, {0, 5, 20}, {"0.00", "5.00", "20.00"}, {0, 0.5f, 1},
     RebuildMainWave, "x7"},
    {ParamShape3, kShapeOffset + 8, Float, {0, 5, 20}, {"0.00", "5.00", "20.00"}, {0, 0.5f, 1},
     RebuildMainWave, "x7"},
    {ParamShape4, kShapeOffset + 12, Float, {0, 5, 20}, {"0.00", "5.00", "20.00"}, {0, 0.5f, 1},
     RebuildMainWave, "x7"},
    {ParamShape5, kShapeOffset + 16, Float, {0, 5, 20}, {"0.00", "5.00", "20.00"}, {0, 0.5f, 1},
     RebuildMainWave, "x7"},
    {ParamShape6, kShapeOffset + 20, Float, {0, 5, 20}, {"0.00", "5.00", "20.00"}, {0, 0.5f, 1},
     RebuildMainWave, "x7"},
    {ParamShape7, kShapeOffset + 24, Float, {0, 5, 20}, {"0.00", "5.00", "20.00"}, {0, 0.5f, 1},
     RebuildMainWave, "x7"},
    {ParamEnvelopeSet, AT(envSet), Int8, {0, 47, 95}, {"0", "47", "95"}, {0, 47.0f / 95.0f, 1}, RebuildEnvelope,
     "x4 p17 p20 p21 p22"},
    // Note handling and rendering read these directly.
    {ParamEnvAttack, AT(envAttack), Int8, {-100, 0, 100}, {"-100", "0", "100"}, {0, 0.5f, 1}, 0, ""},
    {ParamEnvSustain, AT(envSustain), Int8, {-100, 0, 100}, {"-100", "0", "100"}, {0, 0.5f, 1}, 0, ""},
    {ParamPitchStart, AT(pitchStart), Int8, {-100, 0, 100}, {"-100", "0", "100"}, {0, 0.5f, 1}, 0, ""},
    {ParamPitchAttack, AT(pitchAttack), Int8, {-100, 0, 100}, {"-100", "0", "100"}, {0, 0.5f, 1}, 0, ""},
    {ParamPitchEnd, AT(pitchEnd), Int8, {-100, 0, 100}, {"-100", "0", "100"}, {0, 0.5f, 1}, 0, ""},
    {ParamGain, AT(gain), Uint8, {0, 100, 200}, {"0", "100", "200"}, {0, 0.5f, 1}, 0, ""},
};
// clang-format on

size_t fieldSize(FieldKind kind) {
  return kind == Float ? sizeof(float) : 1;
}

double fieldValue(const PatchRecord& patch, const ParamCase& c) {
  const char* at = reinterpret_cast<const char*>(&patch) + c.offset;
  switch (c.kind) {
    case Int8:
      return double(*reinterpret_cast<const int8_t*>(at));
    case Uint8:
      return double(*reinterpret_cast<const uint8_t*>(at));
    case Float: {
      float v;
      std::memcpy(&v, at, sizeof v);
      return double(v);
    }
  }
  return 0.0;
}

struct Span {
  size_t begin, end;
};

// The bytes of the patch a parameter's write may change: its own field, and for the envelope set
// the copied block and the three pitch values seeded from it.
std::vector<Span> writableBy(const ParamCase& c) {
  std::vector<Span> spans = {{c.offset, c.offset + fieldSize(c.kind)}};
  if (c.index == kEnvelopeSetParam) {
    spans.push_back({AT(pitchStart), AT(pitchEnd) + 1});
    spans.push_back({kEnvelopeSetOffset, kPatchBytes});
  }
  return spans;
}

void expectOnlyWritten(const PatchRecord& before, const PatchRecord& after, const ParamCase& c) {
  const auto* a = reinterpret_cast<const unsigned char*>(&before);
  const auto* b = reinterpret_cast<const unsigned char*>(&after);
  const std::vector<Span> spans = writableBy(c);
  for (size_t i = 0; i < kPatchBytes; ++i) {
    bool writable = false;
    for (const Span& s : spans)
      writable = writable || (i >= s.begin && i < s.end);
    if (!writable) {
      EXPECT_EQ(a[i], b[i]) << "patch byte " << i;
    }
  }
}

bool sameEnvelopeSet(const PatchRecord& a, const PatchRecord& b) {
  return std::memcmp(reinterpret_cast<const char*>(&a) + kEnvelopeSetOffset,
                     reinterpret_cast<const char*>(&b) + kEnvelopeSetOffset,
                     kEnvelopeSetBytes) == 0;
}

// Leaves values in everything a rebuild regenerates, and clears every redraw mark.
void arm(EngineState& s) {
  for (int i = 0; i < s.tableLength; ++i)
    s.mainTable[i] = s.modTable[i] = kSentinel;
  s.highPass.b0 = s.lowPass.b0 = kSentinel;
  s.chorus.wet = kSentinel;
  std::snprintf(s.envelopeCaption, sizeof s.envelopeCaption, "?");
  for (ControlNode& n : s.paramControls)
    n.redraw = false;
  for (ControlNode& n : s.paramCaptions)
    n.redraw = false;
  for (ControlNode& n : s.extraControls)
    n.redraw = false;
}

bool tableRewritten(const float* table, int n) {
  for (int i = 0; i < n; ++i)
    if (table[i] != kSentinel) return true;
  return false;
}

int groupsRun(const EngineState& s) {
  int groups = 0;
  if (tableRewritten(s.mainTable, s.tableLength)) groups |= RebuildMainWave;
  if (tableRewritten(s.modTable, s.tableLength)) groups |= RebuildModWave;
  if (s.highPass.b0 != kSentinel || s.lowPass.b0 != kSentinel) groups |= RebuildFilters;
  if (s.chorus.wet != kSentinel) groups |= RebuildChorus;
  if (std::strcmp(s.envelopeCaption, "?") != 0) groups |= RebuildEnvelope;
  return groups;
}

std::string marks(const EngineState& s) {
  std::string out;
  auto add = [&out](const char* prefix, int i) {
    out += (out.empty() ? "" : " ") + std::string(prefix) + std::to_string(i);
  };
  for (int i = 0; i < kExtraControlCount; ++i)
    if (s.extraControls[i].redraw) add("x", i);
  for (int i = 0; i < kParameterCount; ++i)
    if (s.paramControls[i].redraw) add("p", i);
  for (int i = 0; i < kParameterCount; ++i)
    if (s.paramCaptions[i].redraw) add("c", i);
  return out;
}

TEST(EngineParameters, EachWriteStoresShowsReadsBackAndRebuildsItsGroup) {
  for (const ParamCase& c : kParams) {
    TestEngine t;
    t.selectProgram(kProgramLead03);
    // From the top end each write below moves the field: writing back what was read is no write.
    t.engine.setParameter(c.index, 1.0f);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "parameter " << c.index << " at " << kWrites[k]);
      arm(t.state());
      const PatchRecord before = t.patch();
      t.engine.setParameter(c.index, kWrites[k]);

      EXPECT_EQ(fieldValue(t.patch(), c), c.stored[k]);
      expectOnlyWritten(before, t.patch(), c);
      EXPECT_EQ(groupsRun(t.state()), c.groups);
      if (k == 1) {
        EXPECT_EQ(marks(t.state()), c.marks);
      }

      char text[kScratchTextBytes];
      EXPECT_NEAR(t.engine.getParameter(c.index, text), c.readBack[k], 1e-6f);
      EXPECT_STREQ(text, c.text[k]);
    }
  }
}

// The read-back of "Y" is the host's knob position: it must stay on the knob and, written back,
// land on the stored value again.
TEST(EngineParameters, YReadBackInvertsItsMapping) {
  TestEngine t;
  constexpr int kSteps = 1000;
  for (int i = 0; i <= kSteps; ++i) {
    const float x = float(i) / float(kSteps);
    t.engine.setParameter(3, x);
    const float stored = t.patch().modY;
    const float readBack = t.engine.getParameter(3, nullptr);
    ASSERT_GE(readBack, 0.0f) << x;
    ASSERT_LE(readBack, 1.0f) << x;
    t.engine.setParameter(3, readBack);
    ASSERT_NEAR(t.patch().modY, stored, 1e-6f) << x;
  }
}

constexpr int kNamedPrograms = 91;
constexpr int kSweepSteps = 1000;

void storeField(PatchRecord& patch, const ParamCase& c, float v) {
  char* at = reinterpret_cast<char*>(&patch) + c.offset;
  switch (c.kind) {
    case Int8:
      *reinterpret_cast<int8_t*>(at) = int8_t(v);
      break;
    case Uint8:
      *reinterpret_cast<uint8_t*>(at) = uint8_t(v);
      break;
    case Float:
      std::memcpy(at, &v, sizeof v);
      break;
  }
}

// Writes store whole hertz in the two cutoffs.
bool wholeValued(const ParamCase& c) {
  return c.kind != Float || c.index == 4 || c.index == 5;
}

// Field values in c's range that a write stores: every whole one of a whole-valued field, and
// for the other float fields what writes on a fine grid store.
std::vector<float> storableValues(const ParamCase& c) {
  std::vector<float> values;
  if (wholeValued(c)) {
    for (int v = int(c.stored[0]); v <= int(c.stored[2]); ++v)
      values.push_back(float(v));
    return values;
  }
  TestEngine t;
  for (int k = 0; k <= kSweepSteps; ++k) {
    t.engine.setParameter(c.index, float(k) / float(kSweepSteps));
    values.push_back(float(fieldValue(t.patch(), c)));
  }
  return values;
}

// Those and, for a float field, values a loaded patch may hold though no write stores them: the
// neighbouring floats, and half hertz in the cutoffs.
std::vector<float> holdableValues(const ParamCase& c) {
  std::vector<float> values = storableValues(c);
  if (c.kind != Float) return values;
  const float lo = float(c.stored[0]), hi = float(c.stored[2]);
  const size_t storable = values.size();
  for (size_t k = 0; k < storable; ++k) {
    const float v = values[k];
    if (v > lo) values.push_back(std::nextafter(v, lo));
    if (v < hi) values.push_back(std::nextafter(v, hi));
    if (wholeValued(c) && v < hi) values.push_back(v + 0.5f);
  }
  return values;
}

// Every digit a float needs to be told from its neighbours.
std::string exact(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(v));
  return text;
}

bool samePatch(const PatchRecord& a, const PatchRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The cases that went wrong: how many, and the first few.
struct Misses {
  void add(const std::string& what) {
    if (++count <= 4) first += what + "; ";
  }
  int count = 0;
  std::string first;
};

// Hosts write back what they read: automation in read mode, generic editors, restoring a project.
// Whatever a field holds within its range, and however the patch came about, that changes nothing.
TEST(EngineParameters, WritingBackWhatWasReadChangesNothing) {
  TestEngine t;
  auto writeBack = [&t](int index) {
    t.engine.setParameter(index, t.engine.getParameter(index, nullptr));
  };
  Misses programs;
  for (int program = 0; program < kNamedPrograms; ++program) {
    t.selectProgram(program);
    for (const ParamCase& c : kParams) {
      const PatchRecord before = t.patch();
      writeBack(c.index);
      if (!samePatch(before, t.patch())) {
        programs.add("program " + std::to_string(program) + " parameter " +
                     std::to_string(c.index));
      }
    }
  }
  EXPECT_EQ(programs.count, 0) << programs.first;

  // As from a file: an envelope set found in no bank entry, and pitch values apart from it.
  t.selectProgram(kProgramLead03);
  t.patch().volumeEnv.level[2] += 1;
  t.patch().pitchStart = int8_t(t.patch().pitchEnv.level[0] + 1);
  for (int set = 0; set < kProgramCount; ++set)
    ASSERT_FALSE(sameEnvelopeSet(t.patch(), t.state().bank[set])) << set;
  const PatchRecord loaded = t.patch();
  for (const ParamCase& c : kParams) {
    Misses values;
    for (float v : holdableValues(c)) {
      storeField(t.patch(), c, v);
      const PatchRecord before = t.patch();
      writeBack(c.index);
      if (!samePatch(before, t.patch())) values.add(exact(v));
    }
    EXPECT_EQ(values.count, 0) << "parameter " << c.index << " holding " << values.first;
    t.patch() = loaded;
  }
}

// A read-back is a knob position in its own right: written to another instance, or once the field
// has moved, it stores the value it was read from.
TEST(EngineParameters, AReadBackStoresTheValueItWasReadFrom) {
  TestEngine source, target;
  for (const ParamCase& c : kParams) {
    const float lo = float(c.stored[0]), hi = float(c.stored[2]);
    Misses values;
    for (float v : storableValues(c)) {
      storeField(source.patch(), c, v);
      const float x = source.engine.getParameter(c.index, nullptr);
      storeField(target.patch(), c, v == lo ? hi : lo);
      target.engine.setParameter(c.index, x);
      if (fieldValue(target.patch(), c) != double(v)) {
        values.add(exact(v) + " read as " + exact(x));
      }
    }
    EXPECT_EQ(values.count, 0) << "parameter " << c.index << " holding " << values.first;
  }
}

TEST(EngineParameters, EnvelopeSetComesFromTheBankAndReseedsThePitchValues) {
  TestEngine t;
  t.selectProgram(kProgramLead03);
  const PatchRecord before = t.patch();
  t.engine.setParameter(kEnvelopeSetParam, 1.0f);
  EXPECT_EQ(t.patch().envSet, kEmptySlot);
  EXPECT_TRUE(sameEnvelopeSet(t.patch(), t.state().bank[kEmptySlot]));
  const PatchRecord empty{};
  EXPECT_TRUE(sameEnvelopeSet(t.patch(), empty));  // including the last time of modEnv
  EXPECT_EQ(t.patch().pitchStart, 0);
  EXPECT_EQ(t.patch().pitchAttack, 0);
  EXPECT_EQ(t.patch().pitchEnd, 0);
  EXPECT_STREQ(t.state().envelopeCaption, "Envelope (  )");
  expectOnlyWritten(before, t.patch(), kParams[kEnvelopeSetParam]);

  // Entry 0 offers whatever was kept there, not the built-in set.
  constexpr int kPad01 = 42;
  t.selectProgram(kPad01);
  const PatchRecord kept = t.patch();
  t.state().bank[0] = kept;
  t.selectProgram(kProgramLead03);
  t.engine.setParameter(kEnvelopeSetParam, 0.0f);
  EXPECT_TRUE(sameEnvelopeSet(t.patch(), kept));
  EXPECT_STREQ(t.patch().envName, "Pad 1");
  EXPECT_EQ(t.patch().pitchStart, kept.pitchEnv.level[0]);
  EXPECT_EQ(t.patch().pitchAttack, kept.pitchEnv.level[1]);
  EXPECT_EQ(t.patch().pitchEnd, kept.pitchEnv.level[3]);

  // Only the very value read back is no write: any other naming the same set copies it afresh.
  t.patch().volumeEnv.level[2] += 1;
  const float named = t.engine.getParameter(kEnvelopeSetParam, nullptr);
  t.engine.setParameter(kEnvelopeSetParam, std::nextafter(named, 1.0f));
  EXPECT_EQ(t.patch().envSet, 0);
  EXPECT_TRUE(sameEnvelopeSet(t.patch(), kept));
}

// Stored values come from files and the bank unchecked; reading shows them as they are and never
// answers the host a value that is not a number.
TEST(EngineParameters, ReadingShowsStoredValuesOutsideTheRangeUnchanged) {
  TestEngine t;
  t.selectProgram(kProgramLead03);
  char text[kScratchTextBytes];
  EXPECT_NEAR(t.engine.getParameter(5, text), 3.3166247f, 1e-5f);
  EXPECT_STREQ(text, "100000");
  EXPECT_EQ(t.patch().lpfCutoff, 100000.0f);

  struct StoredCase {
    int index;
    float value;
    const char* text;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const StoredCase kOutside[] = {{4, 5.0f, "5"},      {5, 900.0f, "900"},   {2, -1.0f, "-1.00"},
                                 {7, -0.5f, "-0.50"}, {10, -2.0f, "-2.00"}, {3, nan, "nan"},
                                 {6, nan, "nan"}};
  for (const StoredCase& c : kOutside) {
    SCOPED_TRACE(c.index);
    const ParamCase& p = kParams[c.index];
    std::memcpy(reinterpret_cast<char*>(&t.patch()) + p.offset, &c.value, sizeof c.value);
    EXPECT_EQ(t.engine.getParameter(c.index, text), 0.0f);
    EXPECT_STREQ(text, c.text);
  }
  // An infinite field reads back as the end it lies beyond.
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    int index;
    float value;
    float readBack;
  } kInfinite[] = {{2, inf, 1.0f}, {3, -inf, 0.0f}, {6, inf, 1.0f}, {7, inf, 1.0f}};
  for (const auto& c : kInfinite) {
    SCOPED_TRACE(c.index);
    std::memcpy(reinterpret_cast<char*>(&t.patch()) + kParams[c.index].offset, &c.value,
                sizeof c.value);
    EXPECT_EQ(t.engine.getParameter(c.index, text), c.readBack);
  }
}

TEST(EngineParameters, IndexesOutsideTheTableReachNothing) {
  TestEngine t;
  t.selectProgram(kProgramLead03);
  std::vector<unsigned char> before(sizeof(EngineState));
  std::memcpy(before.data(), &t.state(), sizeof(EngineState));
  const int32_t kBadIndexes[] = {kParameterCount, -1, 1000, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max()};
  for (int32_t index : kBadIndexes) {
    SCOPED_TRACE(index);
    t.engine.setParameter(index, 0.5f);
    EXPECT_EQ(std::memcmp(before.data(), &t.state(), sizeof(EngineState)), 0);
    char text[kScratchTextBytes] = "stale";
    EXPECT_EQ(t.engine.getParameter(index, text), 0.0f);
    EXPECT_STREQ(text, "");
  }

  SynthEngine bare(TestEngine::kStandardRate, TestEngine::kStandardBlock);
  bare.shutdown();  // no engine state, as when its memory could not be had
  bare.setParameter(0, 0.5f);
  char text[kScratchTextBytes] = "stale";
  EXPECT_EQ(bare.getParameter(0, text), 0.0f);
  EXPECT_STREQ(text, "");
}

// A host may send anything; the write stays inside its own field, never reads outside the bank,
// lands at the end it overshoots rather than wrapping round or going past it, and the engine
// keeps sounding.
TEST(EngineParameters, FaultyValuesStayInsideTheirField) {
  const float inf = std::numeric_limits<float>::infinity();
  const float kFaulty[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -1.0f, 2.0f};
  for (const ParamCase& c : kParams) {
    for (float x : kFaulty) {
      SCOPED_TRACE(testing::Message() << "parameter " << c.index << " at " << x);
      TestEngine t;
      t.selectProgram(kProgramLead03);
      const PatchRecord before = t.patch();
      std::vector<PatchRecord> bank(t.state().bank, t.state().bank + kProgramCount);
      t.engine.setParameter(c.index, x);

      expectOnlyWritten(before, t.patch(), c);
      EXPECT_EQ(std::memcmp(bank.data(), t.state().bank, sizeof(t.state().bank)), 0);
      // Within what a knob or a program holds, as a loaded record is.
      const FieldRange range = parameterHeldRange(c.index);
      const float stored = parameterFieldOf(t.patch(), c.index);
      EXPECT_TRUE(stored >= range.lowest && stored <= range.highest) << stored;
      if (c.kind != Float && x > 1.0f) {
        EXPECT_GE(fieldValue(t.patch(), c), c.stored[2]);
      }
      if (c.kind != Float && x < 0.0f) {
        EXPECT_LE(fieldValue(t.patch(), c), c.stored[0]);
      }
      if (c.index == kEnvelopeSetParam) {
        ASSERT_GE(t.patch().envSet, 0);
        ASSERT_LE(t.patch().envSet, kEmptySlot);
        EXPECT_TRUE(sameEnvelopeSet(t.patch(), t.state().bank[t.patch().envSet]));
      }

      char text[kScratchTextBytes];
      std::memset(text, 'x', sizeof text);
      EXPECT_TRUE(std::isfinite(t.engine.getParameter(c.index, text)));
      EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr);

      t.noteOn(60);
      for (float sample : t.render(2048))
        ASSERT_TRUE(std::isfinite(sample));
    }
  }
}

// What a plug-in format lists of each parameter, from the table alone: its name, unit and group,
// its range in the units its display shows, its default (program 0 as the plug-in starts, pitch
// values seeded from the envelope), and whether and how it steps.
TEST(EngineParameters, TheTableListsWhatAFormatShowsOfEachParameter) {
  struct Listed {
    ParameterIndex index;
    const char* name;
    const char* label;
    const char* group;
    float low, high, start;  // in the field's units
    bool stepped;
  };
  const Listed kListed[] = {
      {ParamModLevel, "Level", "[%]", "Modulation", 0, 100, 70, true},
      {ParamModY, "Y", "", "Modulation", 0, 5.9f, 0, false},
      {ParamHighPass, "HPF", "[Hz]", "Filter", 10, 1500, 10, false},
      {ParamLowPass, "LPF", "[Hz]", "Filter", 1000, 10000, 4900, false},
      {ParamChorusFreq, "Freq.", "[Hz]", "Chorus", 0.1f, 20, 4.9f, false},
      {ParamWaveType, "Type", "", "Wave form", 0, 10, 1, true},
      {ParamShape2, "Param.2", "", "Wave form", 0, 20, 11.7f, false},
      {ParamEnvelopeSet, "Type", "", "Envelope", 0, 95, 0, true},
      {ParamPitchStart, "Start", "", "Pitch", -100, 100, -15, true},
      {ParamGain, "Gain", "[%]", "Gain", 0, 200, 100, true},
  };
  for (const Listed& c : kListed) {
    SCOPED_TRACE(c.name);
    const ParameterInfo& row = kParameters[c.index];
    EXPECT_STREQ(row.name, c.name);
    EXPECT_STREQ(row.label, c.label);
    EXPECT_STREQ(kParameterGroupNames[row.group], c.group);
    EXPECT_FLOAT_EQ(parameterFieldAt(c.index, 0.0f), c.low);
    EXPECT_FLOAT_EQ(parameterFieldAt(c.index, 1.0f), c.high);
    EXPECT_NEAR(parameterFieldAt(c.index, parameterDefault(c.index)), c.start, 1e-5f);
    EXPECT_EQ(parameterIsStepped(c.index), c.stepped);
  }
  TestEngine t;
  for (int32_t i = 0; i < kParameterCount; ++i) {
    char text[kScratchTextBytes];
    EXPECT_EQ(parameterDefault(i), t.engine.getParameter(i, text)) << "parameter " << i;
  }
  const PatchRecord(&bank)[kProgramCount] = t.state().bank;
  EXPECT_EQ(parameterStepName(ParamWaveType, WaveRect2, bank), "Rect2");
  EXPECT_EQ(parameterStepName(ParamWaveType, WaveNone, bank), "");
  EXPECT_EQ(parameterStepName(ParamEnvelopeSet, 0, bank), "type-01");
  EXPECT_EQ(parameterStepName(ParamEnvelopeSet, kEmptySlot, bank), "");
  EXPECT_EQ(parameterStepName(ParamLowPass, 1, bank), "");
}

}  // namespace

// Every program's fields lie in the ranges a format lists, and so do the knobs' ends: a host told
// those ranges can hold each program as it is.
TEST(EngineParameters, TheHeldRangesHoldEveryProgramAndEveryKnobPosition) {
  TestEngine engine;
  for (int32_t program = 0; program < kProgramCount; ++program) {
    engine.selectProgram(program);
    for (int32_t i = 0; i < kParameterCount; ++i) {
      const FieldRange range = parameterHeldRange(i);
      const float v = parameterFieldOf(engine.patch(), i);
      EXPECT_GE(v, range.lowest) << program << " " << kParameters[i].name;
      EXPECT_LE(v, range.highest) << program << " " << kParameters[i].name;
    }
  }
  for (int32_t i = 0; i < kParameterCount; ++i) {
    for (const float x : {0.0f, 1.0f}) {
      EXPECT_GE(parameterFieldAt(i, x), parameterHeldRange(i).lowest);
      EXPECT_LE(parameterFieldAt(i, x), parameterHeldRange(i).highest);
    }
  }
  // The programs that hold fields beyond their knobs.
  EXPECT_EQ(parameterHeldRange(ParamLowPass).highest, 100000.0f);
  EXPECT_EQ(parameterHeldRange(ParamModTimes).lowest, 0.0f);
  EXPECT_GE(parameterHeldRange(ParamPitchStart).highest, 123.0f);
}
