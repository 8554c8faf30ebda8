// Replacing a file whole: the new content goes to a file of its own beside the target, which takes
// the target's name only once it is complete and on the disk. What to write, and what to do when
// the folder takes no new file, is the caller's.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// Writes all count bytes, going on after interruptions; answers whether they were written.
bool writeFully(int fd, const void* bytes, size_t count);

// Flushes what was written to fd to the disk.
bool syncFile(int fd);

// Until commit, and after any failure, the earlier file stands as it was; a replacement dropped
// before commit removes its new file. On failure errno says why.
class FileReplacement {
 public:
  enum Outcome : int8_t {
    Replaced = 0,
    NotWritten,  // the new file could not be finished: nothing changed
    NotMoved,    // finished, but it could not take the target's name: nothing changed
  };

  FileReplacement() = default;
  ~FileReplacement() { abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the new file beside path under a name no one else uses. A symbolic link at path is
  // replaced, not followed. Answers false where the folder takes no new file there.
  bool begin(const char* path);
  // The new file, open for reading as well as writing (a writer may go back over a header), or
  // -1 when there is none.
  int descriptor() const { return fd_; }
  // The new file's name, or an empty text when there is none. It stays in place, and stays this
  // object's, so that a signal handler may unlink it without building a name of its own.
  const char* temporaryPath() const { return temporary_; }
  bool write(const void* bytes, size_t count);
  // Gives the new file an earlier file's permissions, flushes it to the disk, closes it and moves
  // it over the target's name.
  Outcome commit();
  // Closes and removes the new file.
  void abandon();

 private:
  // A temporary name is the target's with this added, so it lands in the target's folder.
  static constexpr size_t kSuffixBytes = 48;

  int fd_ = -1;
  char target_[PATH_MAX] = {};
  char temporary_[PATH_MAX + kSuffixBytes] = {};
};
