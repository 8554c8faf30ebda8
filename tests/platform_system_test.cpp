// The operating-system services on POSIX systems that a test can check without a host: where a
// Save dialog opens when the library's folder is closed to the user.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

// A folder nobody may add a file to, root included, on every Linux system: a writable-looking
// folder with its write bits cleared would not do when the tests run as root.
constexpr const char* kClosedFolder = "/proc/sys";

// The variables the rule reads, saved and given back, so that a case sees only its own.
class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    ASSERT_EQ(access(kClosedFolder, W_OK), -1);
  }
  void TearDown() override {
    for (size_t i = 0; i < saved.size(); ++i) {
      if (saved[i]) {
        setenv(kVariables[i], saved[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    fs::remove_all(scratch);
  }

  static void set(const char* name, const std::string& value) {
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }

  std::string saveFolder(const char* library) {
    char folder[260] = "junk";
    saveStartFolder(library, folder, sizeof folder);
    return folder;
  }

  static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
  fs::path scratch;
  std::vector<std::optional<std::string>> saved;
};

struct FolderCase {
  const char* what;
  bool libraryWritable;
  const char* documentsVariable;  // relative to the scratch folder; empty: unset
  const char* configHome;         // relative to the scratch folder; empty: unset (~/.config)
  const char* userDirs;           // the text of user-dirs.dirs; null: no such file
  const char* expected;           // relative to the scratch folder, or "library"
};

TEST_F(SaveFolderTest, StartsBesideTheLibraryOrInTheUsersDocuments) {
  // The scratch folder holds home/ with Documents/ and Papers/ in it, and other/.
  const FolderCase cases[] = {
      {"a library folder the user may write to", true, "other", "", nullptr, "library"},
      {"the documents variable", false, "other", "", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
       "other"},
      {"a documents variable naming no folder", false, "missing", "",
       "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "home/Papers"},
      {"user-dirs.dirs as the desktop writes it", false, "", "",
       "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
       "home/Documents"},
      {"an absolute folder, the last line winning", false, "", "",
       "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n  XDG_DOCUMENTS_DIR=\"@/other\"\n", "other"},
      {"user-dirs.dirs under XDG_CONFIG_HOME", false, "", "other",
       "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "home/Papers"},
      {"a documents folder that does not exist", false, "", "",
       "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", "home"},
      {"forms a shell would run", false, "", "",
       "XDG_DOCUMENTS_DIR=\"$HOME$(touch @/ran)\"\nXDG_DOCUMENTS_DIR=$HOME/Papers\n"
       "XDG_DOCUMENTS_DIR=\"`pwd`/Papers\"\nXDG_DOCUMENTS_DIR=\"$HOMEPapers\"\n",
       "home"},
      {"neither the variable nor the file", false, "", "", nullptr, "home"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path home = scratch / "home";
    fs::remove_all(home);
    fs::remove_all(scratch / "other");
    for (const fs::path& made : {home / "Documents", home / "Papers", scratch / "other"})
      fs::create_directories(made);
    const fs::path config = c.configHome[0] ? scratch / c.configHome : home / ".config";
    fs::create_directories(config);
    if (c.userDirs != nullptr) {
      std::string text = c.userDirs;
      for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, scratch.string());
      std::ofstream(config / "user-dirs.dirs") << text;
    }
    set("HOME", home.string());
    set("XDG_CONFIG_HOME", c.configHome[0] ? config.string() : "");
    set("XDG_DOCUMENTS_DIR",
        c.documentsVariable[0] ? (scratch / c.documentsVariable).string() : "");

    const std::string library = c.libraryWritable ? scratch.string() : kClosedFolder;
    const std::string expected =
        std::string(c.expected) == "library" ? library : (scratch / c.expected).string();
    EXPECT_EQ(saveFolder(library.c_str()), expected);
    EXPECT_FALSE(fs::exists(scratch / "ran"));
  }
}

// Without a home folder there is nowhere better to go than the library's folder.
TEST_F(SaveFolderTest, KeepsTheLibraryFolderWithoutAHome) {
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(saveFolder(kClosedFolder), kClosedFolder);
}

}  // namespace
