// The operating-system services on POSIX systems: the dynamic loader, the user's folders, the
// monotonic clock and the scheduler.
#include "platform/system.h"

#include <dlfcn.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The loader keeps a library's name as the host gave it, which may be relative to the folder that
// was current while the library was loaded; the host may change folders later. So that folder is
// taken here, as this file's library is loaded.
char gLoadFolder[PATH_MAX];
const bool gLoadFolderTaken = getcwd(gLoadFolder, sizeof gLoadFolder) != nullptr;

// The file that holds this code, told apart by where it begins.
uintptr_t ownModuleBase() {
  static const int anchor = 0;
  return moduleBaseOf(&anchor);
}

// A read-only filesystem answers access() with EROFS already; statvfs covers the case where
// access() is answered from the permission bits alone.
bool writableFolder(const char* folder) {
  if (access(folder, W_OK) != 0) return false;
  struct statvfs filesystem {};
  return statvfs(folder, &filesystem) != 0 || (filesystem.f_flag & ST_RDONLY) == 0;
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The documents folder as the desktop's user-dirs.dirs names it: a line XDG_DOCUMENTS_DIR="..."
// whose value is absolute or starts with $HOME. The file is written for a shell, but nothing of
// it runs: any other form is ignored.
std::string documentsOfUserDirs(const std::string& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is not valid and is ignored, as the desktop does.
  const bool configGiven = config != nullptr && config[0] == '/';
  if (!configGiven && home.empty()) return {};
  const std::string file =
      (configGiven ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) return {};
  static constexpr char kKey[] = "XDG_DOCUMENTS_DIR=\"";
  static constexpr char kHome[] = "$HOME";
  std::string found;
  char line[PATH_MAX + sizeof kKey + 2];
  while (std::fgets(line, sizeof line, in) != nullptr) {
    const char* at = line;
    while (*at == ' ' || *at == '\t')
      ++at;
    if (std::strncmp(at, kKey, sizeof kKey - 1) != 0) continue;
    at += sizeof kKey - 1;
    const char* end = std::strchr(at, '"');
    if (end == nullptr) continue;
    std::string value(at, end);
    // The shell reads the last assignment; so do we.
    if (!home.empty() && value.compare(0, sizeof kHome - 1, kHome) == 0 &&
        (value.size() == sizeof kHome - 1 || value[sizeof kHome - 1] == '/')) {
      found = home + value.substr(sizeof kHome - 1);
    } else if (!value.empty() && value[0] == '/') {
      found = value;
    }
  }
  std::fclose(in);
  return found;
}

}  // namespace

void saveStartFolder(const char* libraryFolder, char* folder, size_t size) {
  if (folder == nullptr || size == 0) return;
  const std::string library = libraryFolder != nullptr ? libraryFolder : "";
  std::string chosen = library;
  if (library.empty() || !writableFolder(library.c_str())) {
    const char* given = std::getenv("XDG_DOCUMENTS_DIR");
    const char* homeText = std::getenv("HOME");
    const std::string home = homeText != nullptr ? homeText : "";
    const std::string fromUserDirs = documentsOfUserDirs(home);
    // A folder that would be cut is another folder; the next one is taken instead.
    for (const std::string& candidate :
         {std::string(given != nullptr ? given : ""), fromUserDirs, home}) {
      if (candidate.size() < size && isFolder(candidate)) {
        chosen = candidate;
        break;
      }
    }
  }
  const size_t length = chosen.size() < size ? chosen.size() : size - 1;
  std::memcpy(folder, chosen.data(), length);
  folder[length] = 0;
}

void modulePathOf(const void* address, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = 0;
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == 0) return;
  // A relative name is read from the folder it was loaded from; only this file's own library
  // has that folder known, any other is read from the current one.
  char named[PATH_MAX];
  const char* name = info.dli_fname;
  if (name[0] != '/' && gLoadFolderTaken &&
      reinterpret_cast<uintptr_t>(info.dli_fbase) == ownModuleBase()) {
    const int length = std::snprintf(named, sizeof named, "%s/%s", gLoadFolder, name);
    if (length > 0 && size_t(length) < sizeof named) name = named;
  }
  // Absolute, with links resolved; a file gone since loading keeps the name it had.
  char resolved[PATH_MAX];
  if (realpath(name, resolved) != nullptr) name = resolved;
  size_t length = std::strlen(name);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, name, length);
  buffer[length] = 0;
}

uintptr_t moduleBaseOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0) return 0;
  return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

uint32_t tickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t milliseconds =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);
}

void sleepMilliseconds(uint32_t milliseconds) {
  timespec rest{static_cast<time_t>(milliseconds / 1000u),
                static_cast<long>(milliseconds % 1000u) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void yieldThread() {
  sched_yield();
}
