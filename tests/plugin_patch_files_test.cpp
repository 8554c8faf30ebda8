// The editor's Save and Load on the effect object itself, as the editor calls them: a saved file
// loads into another effect with the parameter cache and memo following, and a file that is no
// patch changes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "plugin/qor_vst.h"

namespace {

namespace fs = std::filesystem;

intptr_t VST_CALL answerVersion(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

class PatchFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-editor-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const char* name) const { return (folder_ / name).string(); }
  static std::unique_ptr<qorVst> effect() {
    return std::make_unique<qorVst>(&answerVersion, nullptr);
  }
  static const PatchRecord& patchOf(const qorVst& fx) { return fx.engine.engineState->patch; }

  fs::path folder_;
};

TEST_F(PatchFilesTest, ASavedFileLoadsIntoAnotherEffect) {
  auto saver = effect();
  saver->setProgram(85);
  saver->setParameter(20, 0.9f);
  saver->setParameter(5, 0.3f);
  const std::string file = path("drum.bin");
  ASSERT_TRUE(saver->savePatchFile(file.c_str()));
  EXPECT_EQ(fs::file_size(file), 240u);

  auto loader = effect();
  const float before = loader->getParameter(5);  // leaves a memo behind
  ASSERT_EQ(loader->loadPatchFile(file.c_str()), PatchFileRead);
  EXPECT_EQ(std::memcmp(&patchOf(*loader), &patchOf(*saver), kPatchBytes), 0);
  EXPECT_NE(loader->getParameter(5), before);
  EXPECT_EQ(loader->getParameter(5), saver->getParameter(5));
  EXPECT_EQ(loader->engine.paramValues[20], saver->getParameter(20));
  EXPECT_EQ(loader->engine.currentProgram, 0);
}

TEST_F(PatchFilesTest, AFileThatIsNoPatchChangesNothing) {
  auto fx = effect();
  fx->setProgram(7);
  const std::string file = path("other.bin");
  ASSERT_TRUE(fx->savePatchFile(file.c_str()));
  // Program 7's record under a foreign name.
  {
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(4);
    bytes.write("qor005", 6);
  }
  fx->setProgram(5);
  const PatchRecord before = patchOf(*fx);
  const int32_t counter = fx->engine.updateCounter;

  EXPECT_EQ(fx->loadPatchFile(file.c_str()), PatchFileRefused);
  EXPECT_EQ(fx->loadPatchFile(path("missing.bin").c_str()), PatchFileNotOpened);
  EXPECT_EQ(std::memcmp(&patchOf(*fx), &before, kPatchBytes), 0);
  EXPECT_EQ(fx->engine.updateCounter, counter);
}

}  // namespace
