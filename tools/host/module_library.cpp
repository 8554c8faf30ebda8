/*
 * Holds either an open library handle or the reason it failed to open, with one implementation
 * over the Windows loader and one over dlfcn; symbol pointers last only as long as the object.
 */
#include "tools/host/module_library.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstddef>

namespace {

constexpr size_t kReasonRoom = 256;

}  // namespace

#if defined(_WIN32)
ModuleLibrary::ModuleLibrary(const std::string& path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module != nullptr) {
    handle_ = reinterpret_cast<void*>(module);
    return;
  }
  // The system's own words for the failure, on one line.
  char text[kReasonRoom] = {};
  // Yields 0 when the system has no text for the code or it overflows the buffer; error_ then ends
  // at "cannot be loaded".
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     GetLastError(), 0, text, static_cast<DWORD>(sizeof text), nullptr);
  std::string why(text, length);
  why.erase(std::remove_if(why.begin(), why.end(), [](char c) { return c == '\r' || c == '\n'; }),
            why.end());
  error_ = path + ": cannot be loaded" + (why.empty() ? "" : ": " + why);
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* ModuleLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
#else
ModuleLibrary::ModuleLibrary(const std::string& path) {
  dlerror();
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the module's symbols from satisfying libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    // Copied at once, since a later dl call may overwrite dlerror's text.
    error_ = why != nullptr ? why : path + ": cannot be loaded";
  }
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* ModuleLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}
#endif
