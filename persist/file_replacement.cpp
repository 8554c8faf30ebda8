// A new file beside the target, flushed and then renamed over it, with plain POSIX calls (and
// their Windows counterparts).
#include "persist/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kNameAttempts = 16;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

#if defined(_WIN32)
// Windows opens files as text, turning line ends into two bytes, unless told otherwise. It has no
// permission bits to carry over, and its rename refuses to replace a file.
constexpr int kCreateFlags = O_RDWR | O_CREAT | O_EXCL | O_BINARY | O_NOINHERIT;

bool copyPermissions(int /*fd*/, mode_t /*mode*/) {
  return true;
}

bool replaceFile(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) return true;
  // The reason in errno's terms, as the POSIX rename gives it.
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    default:
      errno = EIO;
  }
  return false;
}
#else
constexpr int kCreateFlags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
constexpr mode_t kPermissionBits = 07777;

bool copyPermissions(int fd, mode_t mode) {
  return ::fchmod(fd, mode & kPermissionBits) == 0;
}

bool replaceFile(const char* from, const char* to) {
  return ::rename(from, to) == 0;
}
#endif

}  // namespace

bool writeFully(int fd, const void* bytes, size_t count) {
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, from + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool syncFile(int fd) {
#if defined(_WIN32)
  return ::_commit(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

bool FileReplacement::begin(const char* path) {
  abandon();
  const size_t length = std::strlen(path);
  if (length >= sizeof target_) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(target_, path, length + 1);
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int written = std::snprintf(temporary_, sizeof temporary_, "%s.%ld-%u.tmp", path,
                                      long(::getpid()), serial.fetch_add(1));
    if (written < 0 || size_t(written) >= sizeof temporary_) break;
    fd_ = ::open(temporary_, kCreateFlags, kNewFileMode);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  const int why = errno;
  temporary_[0] = 0;
  errno = why;
  return false;
}

bool FileReplacement::write(const void* bytes, size_t count) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return writeFully(fd_, bytes, count);
}

FileReplacement::Outcome FileReplacement::commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return NotWritten;
  }
  // A file saved over keeps who may read it.
  struct stat earlier {};
  bool written = true;
  if (::stat(target_, &earlier) == 0 && S_ISREG(earlier.st_mode)) {
    written = copyPermissions(fd_, earlier.st_mode);
  }
  // The data reaches the disk before the name moves, so that no crash leaves a short file under
  // the target's name. A write can still fail at the close.
  written = written && syncFile(fd_);
  int why = errno;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && written) {
    written = false;
    why = errno;
  }
  if (written && replaceFile(temporary_, target_)) {
    temporary_[0] = 0;
    return Replaced;
  }
  if (written) why = errno;
  abandon();
  errno = why;
  return written ? NotMoved : NotWritten;
}

void FileReplacement::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temporary_[0] != 0) ::unlink(temporary_);
  temporary_[0] = 0;
}
