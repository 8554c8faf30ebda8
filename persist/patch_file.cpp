// Reading and writing patch files with plain POSIX calls (and their Windows counterparts). What a
// record means, and whether one is accepted, is the engine's business (SynthEngine::loadPatch);
// this file only moves bytes.
#include "persist/patch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "persist/file_replacement.h"

namespace {

// Written over every byte of the record's leading field, which a patch holds as 0, until the
// whole of a record rewritten in place is on the disk.
constexpr unsigned char kUnfinishedMark = 0xFF;

#if defined(_WIN32)
// Windows opens files as text, turning line ends into two bytes, unless told otherwise. It has no
// pipes in folders to wait on.
constexpr int kReadFlags = O_BINARY | O_NOINHERIT;
constexpr int kRewriteFlags = O_WRONLY | O_BINARY | O_NOINHERIT;

bool truncateFile(int fd, off_t size) {
  return ::_chsize_s(fd, size) == 0;
}

// Links there take special rights to make and are not followed: a save replaces the name given.
const char* resolveLinks(const char* path, char* /*buffer*/, size_t /*bufferBytes*/) {
  return path;
}

// Windows will not open a folder as a file at all; say what it is rather than that it failed.
PatchFileStatus notOpened(const char* path) {
  const int why = errno;  // the open's, which the caller may word
  struct stat info {};
  const bool notRegular = ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
  errno = why;
  return notRegular ? PatchFileNotRegular : PatchFileNotOpened;
}
#else
// Not blocking: a pipe given by mistake must not hang the caller until someone writes to it.
constexpr int kReadFlags = O_CLOEXEC | O_NONBLOCK;
// Nor until someone reads from it.
constexpr int kRewriteFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

bool truncateFile(int fd, off_t size) {
  return ::ftruncate(fd, size) == 0;
}

// As many links as the system itself follows in one name before it calls them a loop.
constexpr int kMaxLinkHops = 40;

// Follows path through any chain of symbolic links to the name that holds the data, so that a
// save writes the file a link leads to instead of putting a file in the link's place. That name
// need not exist yet: a dangling link is saved through into its folder. A relative link is read
// from the link's own folder. Answers the name, in buffer, or null for a loop or a name too long.
const char* resolveLinks(const char* path, char* buffer, size_t bufferBytes) {
  const size_t length = std::strlen(path);
  if (length >= bufferBytes) return nullptr;
  std::memcpy(buffer, path, length + 1);
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(buffer, &info) != 0) return errno == ENOENT ? buffer : nullptr;
    if (!S_ISLNK(info.st_mode)) return buffer;
    if (hops == kMaxLinkHops) return nullptr;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(buffer, target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) return nullptr;
    const char* slash = std::strrchr(buffer, '/');
    const size_t folder = target[0] != '/' && slash != nullptr ? size_t(slash - buffer) + 1 : 0;
    if (folder + size_t(n) >= bufferBytes) return nullptr;
    std::memcpy(buffer + folder, target, size_t(n));
    buffer[folder + size_t(n)] = 0;
  }
}

PatchFileStatus notOpened(const char* /*path*/) {
  return PatchFileNotOpened;
}
#endif

// Closes the descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now and answers whether the close succeeded: a write can still fail here.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Reads up to count bytes; fewer only at the end of the file. Answers the bytes read, or -1.
ssize_t readFully(int fd, unsigned char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

bool writeFullyAtStart(int fd, const unsigned char* bytes, size_t count) {
  return ::lseek(fd, 0, SEEK_SET) == 0 && writeFully(fd, bytes, count);
}

// Rewrites an existing file where it stands, for a folder that takes no new file. The record
// first goes in with its leading field spoilt, and that field is mended only once the rest is on
// the disk: a write cut short then leaves the earlier file, or one no load takes for a patch,
// never a mix of the two patches.
bool rewriteInPlace(const char* path, const unsigned char* record) {
  Descriptor file(::open(path, kRewriteFlags));
  if (file.get() < 0) return false;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  constexpr size_t kLeadBytes = sizeof(PatchRecord::chunkZero);
  unsigned char unfinished[kPatchBytes];
  std::memcpy(unfinished, record, kPatchBytes);
  std::memset(unfinished, kUnfinishedMark, kLeadBytes);
  const bool written = writeFullyAtStart(file.get(), unfinished, kPatchBytes) &&
                       truncateFile(file.get(), kPatchBytes) && syncFile(file.get()) &&
                       writeFullyAtStart(file.get(), record, kLeadBytes) && syncFile(file.get());
  return file.close() && written;
}

}  // namespace

const char* patchFileStatusText(PatchFileStatus status) {
  switch (status) {
    case PatchFileRead:
      return "read";
    case PatchFileNotOpened:
      return "cannot be opened";
    case PatchFileNotRegular:
      return "is not a file";
    case PatchFileTooLarge:
      return "is too large to be a patch";
    case PatchFileTooShort:
      return "is too short to be a patch";
    case PatchFileSizeMismatch:
      return "is not a patch: its length field does not match its size";
    case PatchFileUnreadable:
      return "cannot be read";
    case PatchFileRefused:
      return "is not a patch: its header does not identify one";
  }
  return "cannot be read";
}

PatchFileStatus readPatchFile(const char* path, PatchRecord& record, int32_t& size) {
  if (path == nullptr || path[0] == '\0') return PatchFileNotOpened;
  Descriptor file(::open(path, O_RDONLY | kReadFlags));
  if (file.get() < 0) return notOpened(path);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return PatchFileUnreadable;
  if (!S_ISREG(info.st_mode)) return PatchFileNotRegular;
  // The record's length field is an int32 and has to equal the file's size.
  if (info.st_size > INT32_MAX) return PatchFileTooLarge;
  if (info.st_size < kPatchBytes) return PatchFileTooShort;

  unsigned char bytes[kPatchBytes];
  if (readFully(file.get(), bytes, sizeof bytes) != ssize_t(sizeof bytes)) {
    return PatchFileUnreadable;
  }
  int32_t lengthField = 0;
  std::memcpy(&lengthField, bytes + offsetof(PatchRecord, chunkSize), sizeof lengthField);
  if (lengthField != info.st_size) return PatchFileSizeMismatch;

  std::memcpy(&record, bytes, sizeof bytes);
  size = lengthField;
  return PatchFileRead;
}

bool writePatchFile(const char* path, const PatchRecord& record) {
  if (path == nullptr || path[0] == '\0') return false;
  char resolved[PATH_MAX];
  const char* target = resolveLinks(path, resolved, sizeof resolved);
  if (target == nullptr) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  FileReplacement file;
  if (!file.begin(target)) return rewriteInPlace(target, bytes);
  return file.write(bytes, kPatchBytes) && file.commit() == FileReplacement::Replaced;
}
