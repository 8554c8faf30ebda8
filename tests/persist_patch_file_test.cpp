// Patch files on disk: a save writes one whole record through any links, or fails without
// leaving a file a load would take for a patch; a load takes back what a save wrote, and files
// that cannot be patches are refused without reading more than one record of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#if !defined(_WIN32)  // for the saves made in a child process
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/synth_engine.h"
#include "persist/patch_file.h"
#include "tests/engine_fixture.h"
#include "tests/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Bytes this process has read through system calls so far, or -1 where the system cannot tell.
long long bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// The editor's Save on a bare engine: stamp, then write.
bool savePatchFile(SynthEngine& engine, const char* path) {
  engine.stampChunkHeader();
  return writePatchFile(path, engine.engineState->patch);
}

class PatchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kestrune-patch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const char* name) const { return (folder_ / name).string(); }
  std::vector<std::string> folderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  static void writeBytes(const std::string& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static Bytes readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A stamped record of a sound, as a save writes it.
  static Bytes savedRecord(int program) {
    TestEngine t;
    t.selectProgram(program);
    t.engine.stampChunkHeader();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&t.patch());
    return Bytes(bytes, bytes + kPatchBytes);
  }
  static void putInt32(Bytes& bytes, size_t offset, int32_t v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
  }

  fs::path folder_;
};

TEST_F(PatchFileTest, ASaveWritesExactlyOneStampedRecord) {
  TestEngine t;
  t.selectProgram(7);
  t.engine.setParameter(5, 0.25f);
  const std::string file = path("lead.bin");
  ASSERT_TRUE(savePatchFile(t.engine, file.c_str()));

  const Bytes written = readBytes(file);
  ASSERT_EQ(written.size(), 240u);
  EXPECT_EQ(std::memcmp(written.data(), &t.patch(), 240), 0);
  int32_t length = 0;
  std::memcpy(&length, written.data() + 36, sizeof length);
  EXPECT_EQ(length, 240);
  EXPECT_STREQ(reinterpret_cast<const char*>(written.data()) + 4, "qor006(Kestrune)");
  EXPECT_EQ(folderContents(), std::vector<std::string>{"lead.bin"});
}

TEST_F(PatchFileTest, ASaveReplacesALongerFileAndKeepsItsPermissions) {
  const std::string file = path("old.bin");
  writeBytes(file, Bytes(1000, 0xAB));
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  TestEngine t;
  ASSERT_TRUE(savePatchFile(t.engine, file.c_str()));

  EXPECT_EQ(fs::file_size(file), 240u);
#if !defined(_WIN32)  // whose files have no permission bits
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
#endif
  EXPECT_EQ(folderContents(), std::vector<std::string>{"old.bin"});
}

TEST_F(PatchFileTest, AFailedSaveLeavesNothingBehind) {
  TestEngine t;
  EXPECT_FALSE(savePatchFile(t.engine, path("missing/folder.bin").c_str()));
  // A folder under the name: the record cannot take its place.
  const std::string folder = path("taken.bin");
  ASSERT_TRUE(fs::create_directory(folder));
  EXPECT_FALSE(savePatchFile(t.engine, folder.c_str()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(folderContents(), std::vector<std::string>{"taken.bin"});
  EXPECT_FALSE(writePatchFile(nullptr, t.patch()));
  EXPECT_FALSE(writePatchFile("", t.patch()));
}

TEST_F(PatchFileTest, ALoadTakesBackWhatASaveWrote) {
  TestEngine saver;
  saver.selectProgram(85);
  saver.engine.setParameter(20, 0.9f);
  const std::string file = path("drum.bin");
  ASSERT_TRUE(savePatchFile(saver.engine, file.c_str()));

  PatchRecord record{};
  int32_t size = 0;
  ASSERT_EQ(readPatchFile(file.c_str(), record, size), PatchFileRead);
  EXPECT_EQ(size, 240);
  TestEngine loader;
  EXPECT_EQ(loader.engine.loadPatch(&record, size), 240);
  EXPECT_EQ(std::memcmp(&loader.patch(), &saver.patch(), 240), 0);
}

struct RefusalCase {
  const char* name;
  std::function<void(const std::string&)> make;  // creates the file, or not
  PatchFileStatus status;
};

TEST_F(PatchFileTest, FilesThatCannotBePatchesAreRefusedUnread) {
  const Bytes record = savedRecord(7);
  // The table keeps its layout across the lines for systems without pipes.
  // clang-format off
  const RefusalCase kRefusals[] = {
      {"missing", [](const std::string&) {}, PatchFileNotOpened},
      {"empty", [](const std::string& f) { writeBytes(f, {}); }, PatchFileTooShort},
      {"one byte short",
       [&](const std::string& f) { writeBytes(f, Bytes(record.begin(), record.end() - 1)); },
       PatchFileTooShort},
      {"longer than its length field",
       [&](const std::string& f) {
         Bytes longer = record;
         longer.resize(300);
         writeBytes(f, longer);
       },
       PatchFileSizeMismatch},
      {"length field longer than the file",
       [&](const std::string& f) {
         Bytes wrong = record;
         putInt32(wrong, 36, 241);
         writeBytes(f, wrong);
       },
       PatchFileSizeMismatch},
      {"a folder", [](const std::string& f) { fs::create_directory(f); }, PatchFileNotRegular},
#if !defined(_WIN32)  // where no pipe can lie in a folder
      {"a pipe, which must not wait for a writer",
       [](const std::string& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, PatchFileNotRegular},
#endif
      {"a megabyte behind a record's header",
       [&](const std::string& f) {
         writeBytes(f, record);
         fs::resize_file(f, 1 << 20);
       },
       PatchFileSizeMismatch},
      {"more than 2 GiB",
       [&](const std::string& f) {
         writeBytes(f, record);
         // Sparse: the length costs no disk.
         fs::resize_file(f, (std::uintmax_t{1} << 31) + kPatchBytes);
       },
       PatchFileTooLarge},
  };
  // clang-format on
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    const std::string file = path("refused.bin");
    fs::remove_all(file);
    c.make(file);
    PatchRecord untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    PatchRecord result = untouched;
    int32_t size = -7;
    const long long readBefore = bytesReadSoFar();
    EXPECT_EQ(readPatchFile(file.c_str(), result, size), c.status);
    const long long readAfter = bytesReadSoFar();
    if (readBefore >= 0 && readAfter >= 0) {
      EXPECT_LT(readAfter - readBefore, 64 * 1024);
    }
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof result), 0);
    EXPECT_EQ(size, -7);
  }
  PatchRecord result{};
  int32_t size = 0;
  EXPECT_EQ(readPatchFile(nullptr, result, size), PatchFileNotOpened);
  EXPECT_EQ(readPatchFile("", result, size), PatchFileNotOpened);
}

// A file longer than one record whose length field says so is handed on whole in size; the
// engine applies its first record.
TEST_F(PatchFileTest, ALongerRecordThatSaysSoIsHandedOn) {
  Bytes longer = savedRecord(7);
  longer.resize(300, 0xEE);
  putInt32(longer, 36, 300);
  putInt32(longer, 40, ~300);
  const std::string file = path("long.bin");
  writeBytes(file, longer);

  PatchRecord record{};
  int32_t size = 0;
  ASSERT_EQ(readPatchFile(file.c_str(), record, size), PatchFileRead);
  EXPECT_EQ(size, 300);
  TestEngine loader;
  EXPECT_EQ(loader.engine.loadPatch(&record, size), 300);
  EXPECT_STREQ(loader.patch().patchName, "Lead 03");
}

#if !defined(_WIN32)  // whose saves do not follow links

struct Link {
  const char* name;
  const char* target;  // a leading / stands for the scratch folder
};

struct LinkCase {
  const char* name;
  std::vector<Link> links;  // saved to through the first
  const char* file;         // where the record must land; null when the save must fail
  bool fileExists;          // before the save
};

TEST_F(PatchFileTest, ASaveThroughLinksWritesTheFileTheyLeadTo) {
  const LinkCase kCases[] = {
      {"a link beside its file", {{"patch.bin", "files/real.bin"}}, "files/real.bin", true},
      {"an absolute link", {{"patch.bin", "/files/real.bin"}}, "files/real.bin", true},
      {"a chain, each link read from its own folder",
       {{"patch.bin", "links/mid.bin"}, {"links/mid.bin", "../files/real.bin"}},
       "files/real.bin",
       true},
      {"a dangling link into a folder", {{"patch.bin", "files/new.bin"}}, "files/new.bin", false},
      {"a dangling link into no folder", {{"patch.bin", "gone/new.bin"}}, nullptr, false},
      {"a loop", {{"patch.bin", "loop.bin"}, {"loop.bin", "patch.bin"}}, nullptr, false},
  };
  TestEngine t;
  t.selectProgram(7);
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder_))
      fs::remove_all(entry.path());
    fs::create_directory(folder_ / "files");
    fs::create_directory(folder_ / "links");
    auto targetOf = [&](const Link& link) {
      return link.target[0] == '/' ? folder_.string() + link.target : std::string(link.target);
    };
    for (const Link& link : c.links)
      fs::create_symlink(targetOf(link), folder_ / link.name);
    std::set<std::string> expected;
    for (const Link& link : c.links)
      expected.insert(link.name);
    struct stat earlier {};
    if (c.fileExists) {
      writeBytes(path(c.file), Bytes(1000, 0xAB));
      ASSERT_EQ(stat(path(c.file).c_str(), &earlier), 0);
    }
    if (c.file != nullptr) expected.insert(c.file);

    EXPECT_EQ(savePatchFile(t.engine, path("patch.bin").c_str()), c.file != nullptr);

    for (const Link& link : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder_ / link.name)) << link.name;
      std::error_code notALink;
      EXPECT_EQ(fs::read_symlink(folder_ / link.name, notALink), targetOf(link)) << link.name;
    }
    if (c.file != nullptr) {
      const unsigned char* record = reinterpret_cast<const unsigned char*>(&t.patch());
      EXPECT_EQ(readBytes(path(c.file)), Bytes(record, record + kPatchBytes));
    }
    if (c.fileExists && c.file != nullptr) {
      // A new file took the name: the earlier one was replaced whole, not rewritten.
      struct stat after {};
      ASSERT_EQ(stat(path(c.file).c_str(), &after), 0);
      EXPECT_NE(after.st_ino, earlier.st_ino);
    }
    // Nothing else, no temporary file in particular, is left in either folder.
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder_))
      if (!fs::is_directory(entry.symlink_status()))
        found.insert(entry.path().lexically_relative(folder_).string());
    EXPECT_EQ(found, expected);
  }
}

#endif

#if !defined(_WIN32)  // where files have no permission bits and processes do not fork

constexpr uid_t kNobody = 65534;
constexpr int kCannotArrange = 77;
constexpr rlim_t kNoLimit = RLIM_INFINITY;

// Saves in a child process, so that what it changes of the process stays there: a file size limit
// and, for a folder that is to take no new file, who it runs as, since permission bits do not
// bind root, who becomes nobody. Answers the child's exit status: 0 saved, 1 not, kCannotArrange
// when the folder still takes new files or the file cannot be written.
int saveInChild(const fs::path& folder, const std::string& file, const PatchRecord& record,
                bool folderLocked, rlim_t sizeLimit) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (folderLocked) {
      if (geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(kCannotArrange);
      }
      const std::string probe = (folder / "probe").string();
      const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        _exit(kCannotArrange);
      }
      if (access(file.c_str(), W_OK) != 0) _exit(kCannotArrange);
    }
    if (sizeLimit != kNoLimit) {
      // Past the limit a write is cut short, then refused, rather than ending the process.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{sizeLimit, sizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kCannotArrange);
    }
    _exit(writePatchFile(file.c_str(), record) ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct ConfinedSaveCase {
  const char* name;
  bool folderLocked;
  rlim_t sizeLimit;
  size_t earlierBytes;  // of an earlier patch, padded
  bool saved;
};

TEST_F(PatchFileTest, ASaveWithoutRoomForANewFileRewritesTheFileOrLeavesNoPatch) {
  const ConfinedSaveCase kCases[] = {
      {"a file in a writable folder, cut short", false, 100, kPatchBytes, false},
      {"a writable file in a folder that takes no new file", true, kNoLimit, 1000, true},
      {"the same, cut short", true, 100, kPatchBytes, false},
  };
  TestEngine t;
  t.selectProgram(85);
  t.engine.stampChunkHeader();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&t.patch());
  const Bytes record(bytes, bytes + kPatchBytes);
  for (const ConfinedSaveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("lead.bin");
    Bytes earlier = savedRecord(7);
    earlier.resize(c.earlierBytes, 0xAB);
    writeBytes(file, earlier);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    if (c.folderLocked) {
      ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
    }
    const int status = saveInChild(folder_, file, t.patch(), c.folderLocked, c.sizeLimit);
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    if (status == kCannotArrange) GTEST_SKIP() << "no folder here refuses new files to a save";
    ASSERT_TRUE(status == 0 || status == 1) << status;

    EXPECT_EQ(status == 0, c.saved);
    const Bytes after = readBytes(file);
    if (c.saved) {
      EXPECT_EQ(after, record);
    } else {
      PatchRecord read{};
      int32_t size = 0;
      TestEngine loader;
      const bool loads = readPatchFile(file.c_str(), read, size) == PatchFileRead &&
                         loader.engine.loadPatch(&read, size) != 0;
      EXPECT_TRUE(after == earlier || !loads) << "part of the new patch in the earlier one";
    }
    EXPECT_EQ(folderContents(), std::vector<std::string>{"lead.bin"});
  }
}

#endif

}  // namespace
