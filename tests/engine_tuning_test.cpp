// Scala scales and keyboard mappings: what keys they tune where, to a tenth of a cent, and the
// files they refuse, each with the reason a musician is told.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/tuning.h"
#include "tests/engine_fixture.h"

namespace {

double centsBetween(double a, double b) {
  return 1200.0 * std::log2(a / b);
}

KeyFrequencies tuned(const std::string& scl, const KeyboardMapping& mapping) {
  Scale scale{};
  TuningFault fault{};
  EXPECT_TRUE(parseScale(scl, scale, fault)) << fault.line << ": " << fault.reason;
  KeyFrequencies keys{};
  EXPECT_TRUE(keyFrequencies(scale, mapping, keys, fault)) << fault.reason;
  return keys;
}

std::string equalSteps(int steps) {
  std::string scl = "! equal.scl\n!\n" + std::to_string(steps) + "-tone equal temperament\n " +
                    std::to_string(steps) + "\n!\n";
  for (int k = 1; k < steps; ++k)
    scl += " " + std::to_string(1200.0 * k / steps) + "\n";
  return scl + " 2/1\n";
}

TEST(TuningTest, ThirtyOneEqualStepsPutEveryKeyInPlace) {
  const KeyFrequencies keys = tuned(equalSteps(31), standardMapping());
  for (int key = 0; key < 128; ++key)
    EXPECT_NEAR(centsBetween(keys.hz[key], 440.0 * std::exp2((key - 69) / 31.0)), 0.0, 0.1) << key;
}

// A mapping that moves the unison to D, tunes A to 432 Hz, leaves two keys of each octave
// silent and the keys outside 21..108 too; the comments, CRLF ends and words after each number
// are Scala's own.
TEST(TuningTest, AKeyboardMappingMovesTheUnisonAndLeavesKeysOut) {
  const std::string kbm =
      "! moved.kbm\r\n12\r\n21\r\n108\r\n62\r\n69\r\n432.0 reference\r\n12\r\n"
      "! the pattern\r\n0\r\n1\r\nx\r\n3\r\n4\r\n5\r\n6\r\n7\r\nx\r\n9\r\n10\r\n11\r\n";
  KeyboardMapping mapping{};
  TuningFault fault{};
  ASSERT_TRUE(parseKeyboardMapping(kbm, mapping, fault)) << fault.line << ": " << fault.reason;
  const KeyFrequencies keys = tuned(equalSteps(12), mapping);
  for (int key = 0; key < 128; ++key) {
    const int place = ((key - 62) % 12 + 12) % 12;
    if (key < 21 || key > 108 || place == 2 || place == 8) {
      EXPECT_EQ(keys.hz[key], 0.0) << key;
    } else {
      EXPECT_NEAR(centsBetween(keys.hz[key], 432.0 * std::exp2((key - 69) / 12.0)), 0.0, 0.1)
          << key;
    }
  }
}

TEST(TuningTest, RatiosCentsAndWholeNumbersAreRead) {
  const KeyFrequencies keys =
      tuned("just\n4\n9/8\n+386.3137 major third\n3/2\n2\n", standardMapping());
  // Middle C is the unison and A (nine degrees up: two periods and one) its reference.
  const double c = 440.0 / (4.0 * 9.0 / 8.0);
  EXPECT_NEAR(centsBetween(keys.hz[60], c), 0.0, 0.1);
  EXPECT_NEAR(centsBetween(keys.hz[61], c * 9.0 / 8.0), 0.0, 0.1);
  EXPECT_NEAR(centsBetween(keys.hz[62], c * 5.0 / 4.0), 0.0, 0.1);
  EXPECT_NEAR(centsBetween(keys.hz[63], c * 3.0 / 2.0), 0.0, 0.1);
  EXPECT_NEAR(centsBetween(keys.hz[56], c / 2.0), 0.0, 0.1);
}

TEST(TuningTest, FilesThatDescribeNoTuningAreRefusedWithTheirReason) {
  struct ScaleCase {
    const char* text;
    int32_t line;
    const char* reason;
  };
  const std::string tooMany = "many\n5000\n";
  const ScaleCase kScales[] = {
      {"", 0, "there is no description line"},
      {"name\n", 1, "the number of notes is missing"},
      {"name\nseven\n", 2, "the number of notes is not a whole number"},
      {"name\n0\n", 2, "the scale has no notes"},
      {tooMany.c_str(), 2, "the scale has too many notes"},
      {"name\n2\n3/2\n", 3, "the file ends before its notes do"},
      {"name\n2\n0/1\n2/1\n", 3, "a ratio is zero or negative"},
      {"name\n2\n-3/2\n2/1\n", 3, "a ratio is zero or negative"},
      {"name\n2\n3/0\n2/1\n", 3, "a ratio is zero or negative"},
      {"name\n1\nfifth\n", 3, "a pitch is neither cents nor a ratio"},
      {"name\n1\n1.2.3\n", 3, "a pitch in cents is not a number"},
      {"name\n1\n1/2\n", 3, "the last note, the period, is not above the unison"},
  };
  for (const ScaleCase& c : kScales) {
    Scale scale{};
    TuningFault fault{};
    EXPECT_FALSE(parseScale(c.text, scale, fault)) << c.text;
    EXPECT_EQ(fault.line, c.line) << c.text;
    EXPECT_STREQ(fault.reason, c.reason) << c.text;
  }

  const char* const kMappings[] = {
      "129\n0\n127\n60\n69\n440\n12\n",  // a pattern longer than the keyboard
      "12\n0\n128\n60\n69\n440\n12\n",   // a key past the last
      "12\n0\n127\n60\n69\n-440\n12\n",  // a negative frequency
      "12\n0\n127\n60\n69\nnan\n12\n",
      "12\n0\n127\n60\n69\n440\n",  // no formal octave
      "1\n0\n127\n60\n69\n440\n12\nseven\n",
  };
  for (const char* text : kMappings) {
    KeyboardMapping mapping{};
    TuningFault fault{};
    EXPECT_FALSE(parseKeyboardMapping(text, mapping, fault)) << text;
    EXPECT_NE(fault.reason, nullptr) << text;
  }

  // A reference key the pattern leaves out has no frequency to give the others.
  KeyboardMapping mapping{};
  TuningFault fault{};
  ASSERT_TRUE(parseKeyboardMapping("2\n0\n127\n60\n69\n440\n2\n0\nx\n", mapping, fault));
  Scale scale{};
  ASSERT_TRUE(parseScale(equalSteps(12), scale, fault));
  KeyFrequencies keys{};
  EXPECT_FALSE(keyFrequencies(scale, mapping, keys, fault));
  EXPECT_STREQ(fault.reason, "the reference note plays no degree of the scale");
}

// The engine plays a key at the frequency the tuning gives it, by the same rule as the twelve
// equal steps: a key tuned an octave up steps through the wavetable, to the bit, as the key an
// octave up does untuned, at every rate (its envelopes still follow its own key); a key the
// tuning leaves out plays nothing; and no tuning is the engine's own twelve steps again.
TEST(TuningTest, TheEngineTunesEachKeyByTheSameRule) {
  double octaveUp[128] = {};
  for (int key = 0; key + 12 < 128; ++key)
    octaveUp[key] = SynthEngine::standardKeyFrequency(key + 12);
  for (const float rate : {44100.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    TestEngine plain(rate), tuned(rate);
    tuned.engine.tuneKeys(octaveUp);
    plain.selectProgram(5);
    tuned.selectProgram(5);
    for (int key = 0; key + 12 < 128; ++key)
      EXPECT_EQ(tuned.state().noteStep[key], plain.state().noteStep[key + 12]) << key;
    plain.noteOn(60);
    tuned.noteOn(60);
    EXPECT_NE(tuned.render(4000), plain.render(4000));

    tuned.noteOn(120);  // tuned to nothing
    EXPECT_EQ(tuned.activeVoices(), 1);

    tuned.engine.tuneKeys(nullptr);
    TestEngine fresh(rate);
    for (int key = 0; key < 128; ++key)
      EXPECT_EQ(tuned.state().noteStep[key], fresh.state().noteStep[key]) << key;
  }
  // A rate change keeps the tuning.
  TestEngine changed(44100.0f), started(48000.0f);
  changed.engine.tuneKeys(octaveUp);
  changed.engine.setSampleRate(48000.0f, TestEngine::kStandardBlock);
  started.engine.tuneKeys(octaveUp);
  for (int key = 0; key < 128; ++key)
    EXPECT_EQ(changed.state().noteStep[key], started.state().noteStep[key]) << key;
}

}  // namespace
