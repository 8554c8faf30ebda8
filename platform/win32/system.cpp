// The operating-system services on Windows: the module loader, the user's documents folder, the
// tick counter and the scheduler.
#include "platform/system.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <cstring>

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

// The folder's attributes do not tell whether the user may add a file to it (Program Files is
// not read-only, only closed to users), so a file is made there and removed again.
bool writableFolder(const char* folder) {
  char probe[MAX_PATH];
  if (GetTempFileNameA(folder, "kst", 0, probe) == 0) return false;
  DeleteFileA(probe);
  return true;
}

}  // namespace

void saveStartFolder(const char* libraryFolder, char* folder, size_t size) {
  if (folder == nullptr || size == 0) return;
  const char* chosen = libraryFolder != nullptr ? libraryFolder : "";
  char documents[MAX_PATH];
  if ((chosen[0] == 0 || !writableFolder(chosen)) &&
      SUCCEEDED(
          SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)) &&
      std::strlen(documents) < size) {
    chosen = documents;
  }
  size_t length = std::strlen(chosen);
  if (length > size - 1) length = size - 1;
  std::memcpy(folder, chosen, length);
  folder[length] = 0;
}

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
