// The operating-system services on POSIX systems: the dynamic loader, the monotonic clock and the
// scheduler.
#include "platform/system.h"

#include <dlfcn.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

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

}  // namespace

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
