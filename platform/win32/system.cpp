// The operating-system services on Windows: the module loader, the tick counter and the
// scheduler.
#include "platform/system.h"

#include <windows.h>

namespace {

// Asked without a reference of our own, so that nothing has to be given back; null when no
// loaded module holds address.
HMODULE moduleHolding(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    return nullptr;
  }
  return module;
}

}  // namespace

void modulePathOf(const void* address, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = 0;
  const HMODULE module = moduleHolding(address);
  if (module == nullptr) return;
  const DWORD capacity = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  const DWORD length = GetModuleFileNameA(module, buffer, capacity);
  // A path that does not fit comes back cut and, on older systems, unterminated.
  if (length >= capacity) {
    buffer[capacity - 1] = 0;
  } else {
    buffer[length] = 0;
  }
}

uintptr_t moduleBaseOf(const void* address) {
  return reinterpret_cast<uintptr_t>(moduleHolding(address));
}

uint32_t tickCount() {
  return GetTickCount();
}

void sleepMilliseconds(uint32_t milliseconds) {
  Sleep(milliseconds);
}

void yieldThread() {
  SwitchToThread();
}
