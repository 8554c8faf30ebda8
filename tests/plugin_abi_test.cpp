// What a host sees of the plug-in through the library's entry point and the effect record: the
// announced values, the kit's answers, the editor size, suspension, and the program requests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "plugin/vst2/qor_vst.h"
#include "tests/plugin_fixture.h"
#include "tests/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using AbiTest = PluginTest;

TEST_F(AbiTest, RecordAnnouncesAStereoInstrument) {
  const AEffect& e = *record();
  EXPECT_EQ(e.magic, kEffectMagic);
  EXPECT_EQ(e.flags, 0x131);  // editor, replacing, chunks, instrument
  EXPECT_EQ(e.flags & effFlagsCanDoubleReplacing, 0);
  EXPECT_EQ(e.numInputs, 2);
  EXPECT_EQ(e.numOutputs, 2);
  EXPECT_EQ(e.numPrograms, 96);
  EXPECT_EQ(e.numParams, 24);
  EXPECT_EQ(e.uniqueID, 0x77706A64);
  EXPECT_EQ(e.uniqueID, fourCharCode('w', 'p', 'j', 'd'));
  EXPECT_EQ(e.version, 1);
  EXPECT_EQ(e.ioRatio, 1.0f);
  EXPECT_EQ(e.initialDelay, 0);
  EXPECT_NE(e.dispatcher, nullptr);
  EXPECT_NE(e.process, nullptr);
  EXPECT_NE(e.processReplacing, nullptr);
  EXPECT_NE(e.processDoubleReplacing, nullptr);
  EXPECT_NE(e.setParameter, nullptr);
  EXPECT_NE(e.getParameter, nullptr);
}

TEST(Abi, AHostThatGivesNoVersionGetsNoEffect) {
  ASSERT_TRUE(pluginModule().ok()) << pluginModule().error();
  HostedEffect refused(pluginModule(), 0);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.hostCalls(audioMasterVersion), 1);
}

TEST_F(AbiTest, TheKitAnswersWhatTheEffectLeavesToIt) {
  struct Answer {
    const char* name;
    int32_t opcode;
    int32_t index;
    intptr_t expected;
  };
  const Answer kAnswers[] = {
      {"identify", effIdentify, 0, fourCharCode('N', 'v', 'E', 'f')},
      {"interface version", effGetVstVersion, 0, 2400},
      {"category", effGetPlugCategory, 0, kPlugCategSynth},
      {"tail", effGetTailSize, 0, 0},
      {"first parameter automatable", effCanBeAutomated, 0, 1},
      {"last parameter automatable", effCanBeAutomated, 23, 1},
      {"MIDI inputs", effGetNumMidiInputChannels, 0, 0},
      {"MIDI outputs", effGetNumMidiOutputChannels, 0, 0},
      {"program", effGetProgram, 0, 0},
      {"unknown request", 9999, 0, 0},
  };
  for (const Answer& a : kAnswers) {
    EXPECT_EQ(fx().dispatch(a.opcode, a.index), a.expected) << a.name;
  }
}

TEST_F(AbiTest, TheEditorIs544By316AndOpens) {
  ERect* rect = nullptr;
  ASSERT_EQ(fx().dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 316);
  EXPECT_EQ(rect->right, 544);
  int parent = 0;
  EXPECT_EQ(fx().dispatch(effEditOpen, 0, 0, &parent), 1);
  fx().dispatch(effEditIdle);
  fx().dispatch(effEditClose);
  EXPECT_EQ(fx().dispatch(effEditOpen, 0, 0, &parent), 1);
  fx().dispatch(effEditClose);
}

TEST(Abi, TwoEffectsShareTheLibraryPathAndTheNames) {
  ASSERT_TRUE(pluginModule().ok()) << pluginModule().error();
  HostedEffect first(pluginModule()), second(pluginModule());
  ASSERT_TRUE(first.ok() && second.ok());
  const SynthEngine& a = objectOf(first.effect()).instrument().desk();
  const SynthEngine& b = objectOf(second.effect()).instrument().desk();
  EXPECT_EQ(a.modulePath, b.modulePath);
#if defined(_WIN32)
  // Windows' loader names the file in its own form: a drive letter, backslashes.
  EXPECT_TRUE(fs::equivalent(a.modulePath, KESTRUNE_MODULE)) << a.modulePath;
#else
  EXPECT_EQ(a.modulePath, fs::canonical(KESTRUNE_MODULE).string());
#endif
  EXPECT_EQ(a.hostStrings, b.hostStrings);
}

// A copy of the module in a scratch folder, a file of its own so that the loader maps it afresh,
// and the current folder the test started in, given back at the end.
class ModuleCopy {
 public:
  ModuleCopy() : start_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "kestrune-module-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = fs::canonical(pattern);
    fs::create_directory(folder_ / "lib");
    fs::create_directory(folder_ / "elsewhere");
    fs::copy_file(KESTRUNE_MODULE, file());
  }
  ~ModuleCopy() {
    fs::current_path(start_);
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  bool ok() const { return !folder_.empty(); }
  const fs::path& folder() const { return folder_; }
  fs::path file() const { return folder_ / "lib" / fs::path(KESTRUNE_MODULE).filename(); }

 private:
  fs::path start_, folder_;
};

// A host that loads the library by a relative name and changes its current folder before it
// creates the instance still finds the files beside the library, not beside its new folder.
TEST(Abi, TheLibraryPathIsAbsoluteWhenTheHostLoadedItByARelativeName) {
  ModuleCopy copy;
  ASSERT_TRUE(copy.ok());
  fs::current_path(copy.folder());
  PluginModule module((fs::path("lib") / copy.file().filename()).string());
  ASSERT_TRUE(module.ok()) << module.error();
  fs::current_path(copy.folder() / "elsewhere");
  HostedEffect effect(module);
  ASSERT_TRUE(effect.ok()) << effect.error();
  const char* path = objectOf(effect.effect()).instrument().desk().modulePath;
  EXPECT_TRUE(fs::path(path).is_absolute()) << path;
  std::error_code missing;
  EXPECT_TRUE(fs::equivalent(path, copy.file(), missing)) << path;
}

class SuspendedEffectTest : public PluginTest {
 public:
  SuspendedEffectTest() { startEffect = false; }
};

TEST_F(SuspendedEffectTest, EventsAreDroppedAndOutputsUntouchedUntilResumed) {
  fx().dispatch(effOpen);
  fx().dispatch(effSetSampleRate, 0, 0, nullptr, kTestRate);
  fx().dispatch(effSetBlockSize, 0, kTestBlock);
  VstEventList note(1);
  const MidiMessage on = {0, 0x90, 69, 127};
  note.set(&on, 1);
  AudioBlock block;

  EXPECT_EQ(block.send(record(), note), 0);
  block.fill(0.25f);
  block.process(record());
  EXPECT_TRUE(block.allEqual(0.25f));

  // The note sent while suspended is gone: the resumed instance stays silent.
  fx().resume();
  float peak = 0.0f;
  for (int i = 0; i < 20; ++i) {
    block.process(record());
    peak = std::max(peak, block.peak());
  }
  EXPECT_LT(peak, 1e-4f);

  // Sent now, the same note sounds.
  EXPECT_EQ(block.send(record(), note), 1);
  peak = 0.0f;
  for (int i = 0; i < 20; ++i) {
    block.process(record());
    peak = std::max(peak, block.peak());
  }
  EXPECT_GT(peak, 1e-3f);

  fx().suspend();
  EXPECT_EQ(block.send(record(), note), 0);
  block.fill(-0.5f);
  block.process(record());
  EXPECT_TRUE(block.allEqual(-0.5f));
}

std::string nameAt(HostedEffect& fx, int32_t index, intptr_t* answer) {
  char text[256];
  std::memset(text, 'x', sizeof text);
  *answer = fx.dispatch(effGetProgramNameIndexed, index, 0, text);
  text[sizeof text - 1] = 0;
  return text;
}

TEST_F(AbiTest, ProgramNamesByIndex) {
  struct NameCase {
    int32_t index;
    const char* name;
    intptr_t answer;
  };
  const NameCase kNames[] = {
      {0, "[*keep]", 1},  {1, "type-01 Sin", 1},
      {5, "Lead 01", 1},  {7, "Lead 03", 1},
      {85, "Drum 01", 1}, {91, "", 1},
      {95, "", 1},        {96, "", 0},
      {-1, "", 0},        {std::numeric_limits<int32_t>::min(), "", 0},
  };
  for (const NameCase& c : kNames) {
    intptr_t answer = -1;
    EXPECT_EQ(nameAt(fx(), c.index, &answer), c.name) << "program " << c.index;
    EXPECT_EQ(answer, c.answer) << "program " << c.index;
  }
}

TEST_F(AbiTest, ProgramChangesOutsideTheBankAreIgnored) {
  EXPECT_EQ(fx().programName(), "[*keep]");
  fx().setProgram(7);
  EXPECT_EQ(fx().dispatch(effGetProgram), 7);
  EXPECT_EQ(fx().programName(), "Lead 03");
  for (intptr_t wrong : {intptr_t(96), intptr_t(-5), intptr_t(-1), intptr_t(1000)}) {
    fx().dispatch(effSetProgram, 0, wrong);
    EXPECT_EQ(fx().dispatch(effGetProgram), 7) << wrong;
    EXPECT_EQ(fx().programName(), "Lead 03") << wrong;
  }
  fx().setProgram(0);
  EXPECT_EQ(fx().programName(), "[*keep]");
}

TEST_F(AbiTest, BlockSizesBelowOneAreIgnored) {
  const SynthEngine& engine = objectOf(record()).instrument().sound();
  fx().suspend();
  for (intptr_t size : {intptr_t(0), intptr_t(-3)}) {
    fx().dispatch(effSetBlockSize, 0, size);
    EXPECT_EQ(engine.maxBlockSize, kTestBlock) << size;
  }
  fx().dispatch(effSetBlockSize, 0, 256);
  EXPECT_EQ(engine.maxBlockSize, 256);
  fx().resume();
  // Longer blocks than announced are still rendered in full, in pieces.
  AudioBlock block(1000);
  VstEventList note(1);
  const MidiMessage on = {0, 0x90, 60, 100};
  block.send(record(), note.set(&on, 1));
  block.fill(std::numeric_limits<float>::quiet_NaN());
  block.process(record());
  EXPECT_TRUE(block.allFinite());
}

TEST_F(AbiTest, UnusableSampleRatesLeaveTheOutputFiniteAndCanBeUndone) {
  AudioBlock block;
  VstEventList note(1);
  const MidiMessage on = {0, 0x90, 60, 100};
  for (float rate : {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(rate);
    fx().suspend();
    fx().dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    fx().resume();
    block.send(record(), note.set(&on, 1));
    for (int i = 0; i < 4; ++i) {
      block.process(record());
      EXPECT_TRUE(block.allFinite());
    }
  }
  fx().suspend();
  fx().dispatch(effSetSampleRate, 0, 0, nullptr, kTestRate);
  fx().resume();
  block.send(record(), note.set(&on, 1));
  float peak = 0.0f;
  for (int i = 0; i < 20; ++i) {
    block.process(record());
    peak = std::max(peak, block.peak());
  }
  EXPECT_GT(peak, 1e-3f);
}

}  // namespace
