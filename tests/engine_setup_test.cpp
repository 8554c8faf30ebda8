// Engine construction, the per-rate tables, program selection and the wave-type display state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/synth_engine.h"
#include "tests/engine_fixture.h"

namespace {

struct RateCase {
  float rate;
  int tableLength;
  int curveLength;
  float note69Step;
};

const RateCase kRates[] = {
    {44100.0f, 441, 2205, 4.4f},
    {48000.0f, 480, 2400, 4.4f},
    // Not a multiple of 100 Hz: the table holds 220 samples, not 220.5, and the step follows it.
    {22050.0f, 220, 1102, 220.0f * 440.0f / 22050.0f},
};

TEST(EngineSetup, PerRateTablesFollowTheRate) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.rate);
    TestEngine t(c.rate);
    EXPECT_EQ(t.state().tableLength, c.tableLength);
    EXPECT_EQ(t.state().curveLength, c.curveLength);
    EXPECT_FLOAT_EQ(t.state().noteStep[69], c.note69Step);
    EXPECT_FLOAT_EQ(t.state().voices[0].usPerSample, 1000000.0f / c.rate);
    EXPECT_EQ(t.state().traceData.samples, t.state().mainTable);
    EXPECT_EQ(t.state().traceData.count, c.tableLength);
  }
  TestEngine t;
  EXPECT_FLOAT_EQ(t.state().voices[15].usPerSample, 22.675737f);
}

TEST(EngineSetup, ConstructionSelectsTheKeepSlotAndSeedsThePitchValues) {
  TestEngine t;
  const SynthEngine& e = t.engine;
  EXPECT_EQ(e.editorWidth, 544);
  EXPECT_EQ(e.editorHeight, 316);
  EXPECT_STREQ(e.hostStrings[0], "qor006(Kestrune)");
  EXPECT_STREQ(e.hostStrings[3 + 2 * 23], "Gain");
  EXPECT_STREQ(e.hostStrings[4 + 2 * 23], "[%]");

  PatchRecord expected = t.state().bank[0];
  expected.pitchStart = -15;
  expected.pitchAttack = 1;
  expected.pitchEnd = 0;
  EXPECT_EQ(std::memcmp(&t.patch(), &expected, sizeof(PatchRecord)), 0);
  EXPECT_EQ(t.patch().envSet, 0);
  EXPECT_EQ(t.state().bankState, BankStarted);
  EXPECT_STREQ(t.state().envelopeCaption, "Envelope ( type-01 )");
  EXPECT_STREQ(t.state().paramControls[8].text, "Sin");
}

TEST(EngineSetup, FirstProgramChangeCopiesEvenForTheCurrentProgram) {
  TestEngine t;
  t.patch().gain = 7;
  t.selectProgram(0);  // the first change always copies
  EXPECT_EQ(t.patch().gain, t.state().bank[0].gain);
  EXPECT_EQ(t.state().bankState, BankSelected);

  t.patch().gain = 7;
  t.selectProgram(0);  // re-selecting the current program is ignored from then on
  EXPECT_EQ(t.patch().gain, 7);

  t.selectProgram(85);
  EXPECT_EQ(t.patch().pitchStart, 120);  // seeded from the pitch envelope, not the stored 100
  EXPECT_EQ(t.patch().envSet, 85);
}

TEST(EngineSetup, RebuildNeverCopiesAndEmptySlotsKeepThePreviousEffects) {
  TestEngine t;
  t.selectProgram(7);
  t.patch().gain = 9;
  t.patch().pitchStart = 33;  // an edit of "Start"
  t.engine.setProgram(-1);
  EXPECT_EQ(t.patch().gain, 9);
  EXPECT_EQ(t.patch().envSet, 7);
  t.engine.setSampleRate(48000.0f, 512);
  EXPECT_EQ(t.patch().pitchStart, 33);  // rebuilding keeps the edit; selecting seeds afresh
  t.selectProgram(6);
  EXPECT_EQ(t.patch().pitchStart, t.state().bank[6].pitchEnv.level[0]);

  // The slot's silent main table replaces the sound's; the filters and the chorus that the
  // sound still rings in stay as they were.
  const auto effects = [](const EngineState& s) {
    return std::vector<float>{s.highPass.b0, s.highPass.a1,     s.highPass.cutoff,  s.lowPass.b0,
                              s.lowPass.a1,  s.lowPass.cutoff,  s.chorus.rate,      s.chorus.depth,
                              s.chorus.wet,  s.chorus.feedback, s.chorus.activeRate};
  };
  const std::vector<float> before = effects(t.state());
  t.selectProgram(93);
  const PatchRecord zero{};
  EXPECT_EQ(std::memcmp(&t.patch(), &zero, sizeof(PatchRecord)), 0);
  const float* table = t.state().mainTable;
  EXPECT_TRUE(
      std::all_of(table, table + t.state().tableLength + 1, [](float s) { return s == 0; }));
  EXPECT_EQ(effects(t.state()), before);
}

TEST(EngineSetup, ProgramNumbersOutsideTheBankAreIgnored) {
  TestEngine t;
  t.selectProgram(5);
  const PatchRecord before = t.patch();
  for (int program : {96, 1000, -2, std::numeric_limits<int32_t>::min()}) {
    t.engine.setProgram(program);
    EXPECT_EQ(std::memcmp(&t.patch(), &before, sizeof(PatchRecord)), 0) << program;
  }
}

TEST(EngineSetup, UnusableRatesSilenceTheEngineUntilAUsableOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float rate : {0.0f, -44100.0f, nan, inf, 1e30f, 50.0f}) {
    SCOPED_TRACE(rate);
    TestEngine t;
    t.noteOn(60);
    t.engine.setSampleRate(rate, 1024);
    EXPECT_EQ(t.state().tableLength, 0);
    for (float s : t.render(2048))
      ASSERT_EQ(s, 0.0f);

    t.engine.setSampleRate(44100.0f, 1024);
    t.noteOn(64);
    float peak = 0.0f;
    for (float s : t.render(4096))
      peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f);
  }
}

TEST(EngineSetup, RateChangeUnderASoundingVoiceKeepsItsEnvelopesValid) {
  TestEngine t;
  t.noteOn(60);
  t.render(1000);
  t.engine.setSampleRate(96000.0f, 256);
  EXPECT_EQ(t.state().voices[0].envStates[0].curve, t.state().curveTable);
  EXPECT_EQ(t.state().voices[0].envStates[0].curveLength, 4800);
  for (float s : t.render(4096))
    ASSERT_TRUE(std::isfinite(s));
}

TEST(EngineSetup, SameRateAgainLeavesTheSoundUnchanged) {
  TestEngine a, b;
  b.engine.setSampleRate(44100.0f, 1024);
  a.noteOn(60);
  b.noteOn(60);
  EXPECT_EQ(a.render(8192), b.render(8192));
}

// A block size no host means once asked for five work buffers of gigabytes each. The buffers stop
// at kLongestWorkBlock frames, and longer blocks play in pieces, sample for sample the same.
TEST(EngineSetup, AnyAnnouncedBlockSizeKeepsTheWorkBuffersBounded) {
  const int32_t kSizes[] = {1, kLongestWorkBlock, kLongestWorkBlock + 1,
                            std::numeric_limits<int32_t>::max()};
  TestEngine reference;
  reference.noteOn(60);
  const std::vector<float> expected = reference.render(3 * kLongestWorkBlock);
  for (int32_t size : kSizes) {
    SCOPED_TRACE(size);
    TestEngine t;
    t.engine.setSampleRate(44100.0f, size);
    t.engine.maxBlockSize = size;
    EXPECT_EQ(t.state().blockLength, std::min(size, kLongestWorkBlock));
    t.noteOn(60);
    EXPECT_EQ(t.render(3 * kLongestWorkBlock), expected);
  }
}

struct WaveTypeCase {
  int type;
  const char* caption;
  int inUse;  // Param knobs coloured as in use, the rest grey
};

// A type that generates nothing reads no shape value: no colour of the type before may stay.
const WaveTypeCase kWaveTypes[] = {
    {0, "Kestrune", 0}, {1, "Sin", 2},   {2, "Rect", 7},  {3, "Rect2", 7},
    {4, "Sin-N", 3},    {5, "Sin-X", 2}, {6, nullptr, 0}, {10, nullptr, 0},
};

TEST(EngineSetup, ShowWaveTypeSetsTheCaptionAndTheParamKnobColours) {
  for (const WaveTypeCase& c : kWaveTypes) {
    SCOPED_TRACE(c.type);
    TestEngine t;
    EngineState& s = t.state();
    for (int k = 0; k < 7; ++k)
      s.paramControls[10 + k].faceColour = 0x123456;
    t.engine.showWaveType(c.type);
    if (c.caption == nullptr) {
      EXPECT_EQ(s.paramControls[8].text, nullptr);
    } else {
      EXPECT_STREQ(s.paramControls[8].text, c.caption);
    }
    const uint32_t inUseFaces[7] = {0x5555FF, 0x5555FF, 0x5555FF, 0xAAAA55,
                                    0xFF5555, 0xFF5555, 0xFF5555};
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(s.paramControls[10 + k].faceColour, k < c.inUse ? inUseFaces[k] : 0xBBBBBBu) << k;
    }
  }
}

}  // namespace
