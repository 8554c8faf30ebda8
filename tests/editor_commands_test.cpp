// The command controls end to end on the fake window system: Save and Load through a scripted
// dialog, Keep into the keep slot, and the developer files beside the library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "engine/patch_bounds.h"
#include "tests/editor_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<char> bytesOf(const PatchRecord& patch) {
  const char* p = reinterpret_cast<const char*>(&patch);
  return {p, p + sizeof patch};
}

class CommandsTest : public EditorTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-commands-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    const std::string library = (folder / "Kestrune.so").string();
    std::strncpy(modulePath, library.c_str(), sizeof modulePath - 1);
    engine().modulePath = modulePath;
    window = &open();
  }
  void TearDown() override { fs::remove_all(folder); }

  // A click on a control: press and release on its centre.
  void click(const ControlNode& control) {
    gui.handleMouse(MsgPress, midX(control), midY(control));
    gui.handleMouse(MsgRelease, midX(control), midY(control));
  }
  // The host's idle calls until the dialog has answered.
  void idleUntilAnswered() {
    for (int i = 0; i < 10 && gui.fileCommandRunning(); ++i)
      gui.idle();
    ASSERT_FALSE(gui.fileCommandRunning());
  }
  void choose(const fs::path& file) {
    FakeDialogs::answer = FileDialog::Chosen;
    FakeDialogs::path = file.string();
  }

  fs::path folder;
  char modulePath[kModulePathBytes] = {};
  FakeWindow* window = nullptr;
};

TEST_F(CommandsTest, SaveThenLoadRoundTripsThePatch) {
  bare_.selectProgram(7);
  applyControlValue(gui, knob(5), 0.3f);
  applyControlValue(gui, knob(20), 0.9f);
  std::strcpy(patch().patchName, "Round Trip");
  const fs::path file = folder / "trip.bin";

  choose(file);
  FakeDialogs::runningPolls = 2;  // the user takes a while; the host goes on meanwhile
  click(extra(ExtraSave));
  ASSERT_EQ(FakeDialogs::requests.size(), 1u);
  const DialogRequest& save = FakeDialogs::requests[0];
  EXPECT_EQ(save.kind, FileDialog::Save);
  EXPECT_EQ(save.title, "Save Patch file");
  EXPECT_EQ(save.filterName, "Patch file(*.bin)");
  EXPECT_EQ(save.pattern, "*.bin");
  EXPECT_EQ(save.defaultExtension, "bin");
  EXPECT_EQ(save.startFolder, folder.string());
  gui.idle();
  EXPECT_FALSE(fs::exists(file)) << "nothing is written before the dialog answers";
  idleUntilAnswered();

  const std::vector<char> saved = bytesOf(patch());
  ASSERT_EQ(bytesOf(file), saved);
  EXPECT_EQ(patch().chunkSize, kPatchBytes);
  EXPECT_STREQ(patch().chunkTag, "qor006(Kestrune)");

  bare_.selectProgram(30);
  ASSERT_NE(bytesOf(patch()), saved);
  const int memoDrops = owner.memoDrops;
  engine().updateCounter = 0;
  const int invalidations = window->invalidations;
  FakeDialogs::runningPolls = 0;
  click(extra(ExtraLoad));
  ASSERT_EQ(FakeDialogs::requests.size(), 2u);
  EXPECT_EQ(FakeDialogs::requests[1].kind, FileDialog::Open);
  EXPECT_EQ(FakeDialogs::requests[1].title, "Load Patch file");
  EXPECT_EQ(FakeDialogs::requests[1].startFolder, folder.string());
  idleUntilAnswered();

  EXPECT_EQ(bytesOf(patch()), saved);
  EXPECT_EQ(owner.memoDrops, memoDrops + 1);
  EXPECT_GT(engine().updateCounter, 0) << "the next paint shows the loaded patch in full";
  EXPECT_GT(window->invalidations, invalidations);
  EXPECT_FALSE(owner.inChange);
}

// A library installed for the whole system sits in a folder the user cannot write to (one that is
// closed to root too stands in for it): Save opens in the home folder, Load still beside the
// library.
TEST_F(CommandsTest, SaveOpensWhereTheUserMayWriteAndLoadBesideTheLibrary) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
  const std::string savedDocuments = documents ? documents : "";
  setenv("HOME", folder.c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  std::strcpy(modulePath, "/proc/sys/Kestrune.so");
  FakeDialogs::answer = FileDialog::Cancelled;
  click(extra(ExtraSave));
  idleUntilAnswered();
  click(extra(ExtraLoad));
  idleUntilAnswered();
  setenv("HOME", savedHome.c_str(), 1);
  if (documents) setenv("XDG_DOCUMENTS_DIR", savedDocuments.c_str(), 1);
  ASSERT_EQ(FakeDialogs::requests.size(), 2u);
  EXPECT_EQ(FakeDialogs::requests[0].startFolder, folder.string());
  EXPECT_EQ(FakeDialogs::requests[1].startFolder, "/proc/sys");
}

TEST_F(CommandsTest, AFileThatIsNoPatchChangesNothing) {
  bare_.selectProgram(12);
  const std::vector<char> before = bytesOf(patch());
  const fs::path wrongHeader = folder / "wrong.bin";
  {
    PatchRecord other = patch();
    other.chunkZero = 1;
    std::ofstream(wrongHeader, std::ios::binary)
        .write(reinterpret_cast<const char*>(&other), sizeof other);
  }
  const fs::path tooShort = folder / "short.bin";
  std::ofstream(tooShort, std::ios::binary) << "qor006";
  const fs::path files[] = {wrongHeader, tooShort, folder / "missing.bin", folder};
  for (const fs::path& file : files) {
    SCOPED_TRACE(file);
    choose(file);
    click(extra(ExtraLoad));
    idleUntilAnswered();
    EXPECT_EQ(bytesOf(patch()), before);
    EXPECT_EQ(owner.memoDrops, 0);
  }
}

TEST_F(CommandsTest, ACancelledOrMissingDialogDoesNothing) {
  const std::vector<char> before = bytesOf(patch());
  FakeDialogs::answer = FileDialog::Cancelled;
  click(extra(ExtraSave));
  idleUntilAnswered();
  click(extra(ExtraLoad));
  idleUntilAnswered();
  EXPECT_TRUE(fs::is_empty(folder));

  FakeDialogs::available = false;
  click(extra(ExtraSave));
  EXPECT_FALSE(gui.fileCommandRunning());
  gui.idle();
  EXPECT_EQ(bytesOf(patch()), before);
  EXPECT_TRUE(fs::is_empty(folder));
}

// A modal dialog has answered by the time it returns: the command is carried out then, also for a
// host that never sends an idle call.
TEST_F(CommandsTest, ADialogThatHasAnsweredIsCarriedOutWithoutAnIdleCall) {
  const fs::path file = folder / "at-once.bin";
  choose(file);
  click(extra(ExtraSave));
  EXPECT_FALSE(gui.fileCommandRunning());
  EXPECT_EQ(bytesOf(file), bytesOf(patch()));

  const std::vector<char> saved = bytesOf(patch());
  bare_.selectProgram(30);
  click(extra(ExtraLoad));
  EXPECT_FALSE(gui.fileCommandRunning());
  EXPECT_EQ(bytesOf(patch()), saved);
}

// The user chose just before the host closed the editor: the choice is carried out at the close.
// A dialog still open then stays open, and answers after the editor opens again.
TEST_F(CommandsTest, ClosingCarriesOutADialogThatHasAnswered) {
  const fs::path file = folder / "at-close.bin";
  choose(file);
  FakeDialogs::runningPolls = 1;
  click(extra(ExtraSave));
  ASSERT_TRUE(gui.fileCommandRunning());
  gui.close();
  EXPECT_FALSE(gui.fileCommandRunning());
  EXPECT_EQ(bytesOf(file), bytesOf(patch()));

  fs::remove(file);
  window = &open();
  FakeDialogs::runningPolls = 2;
  click(extra(ExtraSave));
  gui.close();
  EXPECT_TRUE(gui.fileCommandRunning());
  EXPECT_FALSE(fs::exists(file));
  window = &open();
  idleUntilAnswered();
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(CommandsTest, OneDialogAtATime) {
  FakeDialogs::runningPolls = 5;
  click(extra(ExtraSave));
  click(extra(ExtraLoad));
  click(extra(ExtraSave));
  EXPECT_EQ(FakeDialogs::requests.size(), 1u);
}

TEST_F(CommandsTest, KeepStoresIntoBankEntryZeroOnly) {
  bare_.selectProgram(5);
  applyControlValue(gui, knob(9), 0.8f);
  const std::vector<char> current = bytesOf(patch());
  const std::vector<float> table(state().mainTable, state().mainTable + state().tableLength);
  PatchRecord bank[kProgramCount];
  std::memcpy(bank, state().bank, sizeof bank);
  const int changes = owner.changes;

  click(extra(ExtraKeep));

  EXPECT_EQ(bytesOf(state().bank[0]), current);
  EXPECT_EQ(bytesOf(patch()), current);
  EXPECT_EQ(engine().currentProgram, 5);
  EXPECT_EQ(std::vector<float>(state().mainTable, state().mainTable + state().tableLength), table);
  EXPECT_EQ(std::memcmp(state().bank + 1, bank + 1, sizeof(PatchRecord) * (kProgramCount - 1)), 0);
  EXPECT_GT(owner.changes, changes) << "the keep slot is written inside an engine change";

  // Selecting program 0 later brings the kept sound back.
  bare_.selectProgram(40);
  bare_.selectProgram(0);
  EXPECT_EQ(std::memcmp(&patch().wave, &state().bank[0].wave, sizeof(WaveRecipe)), 0);
}

// Only a release starts a command; a press or a drop on any command control does nothing.
TEST_F(CommandsTest, OnlyAReleaseActs) {
  std::ofstream(folder / "debug.txt") << "\n1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,\n";
  const std::vector<char> before = bytesOf(patch());
  const std::vector<char> keep = bytesOf(state().bank[0]);
  choose(folder / "p.bin");
  for (int32_t command : {CmdSave, CmdLoad, CmdKeep, CmdImportEnvelopes, CmdExportPatch}) {
    for (int32_t code : {int32_t(MsgPress), int32_t(MsgDrop), int32_t(MsgMove), 0}) {
      editorCommand(&engine(), command, code);
    }
  }
  editorCommand(&engine(), 99, MsgRelease);
  editorCommand(&engine(), 105, MsgRelease);
  EXPECT_TRUE(FakeDialogs::requests.empty());
  EXPECT_EQ(bytesOf(patch()), before);
  EXPECT_EQ(bytesOf(state().bank[0]), keep);
  EXPECT_FALSE(fs::exists(folder / "out.txt"));
}

TEST_F(CommandsTest, TheDeveloperFilesNeedDebugTxt) {
  const std::vector<char> before = bytesOf(patch());
  click(extra(ExtraEnvelopeHeader));
  click(extra(ExtraPitchHeader));
  EXPECT_EQ(bytesOf(patch()), before);
  EXPECT_TRUE(fs::is_empty(folder));

  // An empty debug.txt switches the export on and imports nothing.
  std::ofstream(folder / "debug.txt").close();
  click(extra(ExtraEnvelopeHeader));
  EXPECT_EQ(bytesOf(patch()), before);
  click(extra(ExtraPitchHeader));
  ASSERT_TRUE(fs::exists(folder / "out.txt"));
  std::ifstream out(folder / "out.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);)
    lines.push_back(line);
  EXPECT_EQ(lines.size(), 14u);
  EXPECT_NE(lines.at(2).find(patch().patchName), std::string::npos) << lines.at(2);
}

TEST_F(CommandsTest, TheEnvelopeHeaderImportsThreeRows) {
  std::ofstream(folder / "debug.txt") << "skipped\n"
                                      << "60, -10, 100, 90, 80, 70, 0, 5, 10, 15, 20, 25,\n"
                                      << "61, 20, 1, 2, 3, 4, 5, 100, 200, 300, 400, 500,\n"
                                      << "62, +30, 9, 8, 7, 6, 5, 1000, 2000, 3000, 4000, 5000,\n";
  const int8_t pitchStart = patch().pitchStart;
  const int changes = owner.changes;
  click(extra(ExtraEnvelopeHeader));
  EXPECT_EQ(patch().volumeEnv.keyCenter, 60);
  EXPECT_EQ(patch().volumeEnv.keyFollow, -10);
  EXPECT_EQ(patch().volumeEnv.level[1], 90);
  EXPECT_EQ(patch().volumeEnv.time[4], 25);
  EXPECT_EQ(patch().pitchEnv.level[0], 1);
  EXPECT_EQ(patch().pitchEnv.time[0], 100);
  EXPECT_EQ(patch().modEnv.keyFollow, 30);
  EXPECT_EQ(patch().modEnv.time[4], 5000);
  EXPECT_EQ(patch().pitchStart, pitchStart) << "nothing is rebuilt";
  EXPECT_GT(owner.changes, changes);
  EXPECT_FALSE(owner.inChange);
}

TEST_F(CommandsTest, ImportedEnvelopesAreHeldToTheRangesALoadedPatchIs) {
  std::ofstream(folder / "debug.txt") << "skipped\n"
                                      << "60, 0, 127, -128, 80, 70, 0, 5, 10, 15, 20, 25,\n"
                                      << "61, 0, 1, 2, 3, 4, 5, 100, 200, 300, 400, 500,\n"
                                      << "62, 0, 9, 8, 7, 6, 5, 1000, 2000, 3000, 4000, 5000,\n";
  click(extra(ExtraEnvelopeHeader));
  PatchRecord loaded = patch();
  confinePatch(loaded);
  EXPECT_EQ(std::memcmp(&loaded, &patch(), sizeof loaded), 0);
  EXPECT_EQ(patch().volumeEnv.level[0], 100);
  EXPECT_EQ(patch().volumeEnv.level[1], -100);
}

TEST(ModuleFolderTest, IsThePathUpToItsLastSlash) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {{"/usr/lib/vst/Kestrune.so", "/usr/lib/vst"},
                        {"/Kestrune.so", "/"},
                        {"Kestrune.so", ""},
                        {"", ""},
                        {nullptr, ""}};
  for (const Case& c : cases) {
    char folder[kModulePathBytes] = "junk";
    moduleFolder(c.path, folder, sizeof folder);
    EXPECT_STREQ(folder, c.folder) << (c.path ? c.path : "null");
  }
  char small[5];
  moduleFolder("/usr/lib/vst/Kestrune.so", small, sizeof small);
  EXPECT_STREQ(small, "/usr");
}

}  // namespace
