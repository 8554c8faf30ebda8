// The operating-system services on POSIX systems: the dynamic loader, the monotonic clock and the
// scheduler.
#include "platform/system.h"

#include <dlfcn.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <ctime>

void modulePathOf(const void* address, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = 0;
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return;
  size_t length = std::strlen(info.dli_fname);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, info.dli_fname, length);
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
