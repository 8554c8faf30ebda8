// A shared library opened for one of our hosts (dlopen, LoadLibrary on Windows): the VST 2 and the
// CLAP host both reach a module only through the symbols it exports.
#pragma once

#include <string>

class ModuleLibrary {
 public:
  explicit ModuleLibrary(const std::string& path);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  bool ok() const { return handle_ != nullptr; }
  // Why the library did not open, on one line naming the file; empty while ok().
  const std::string& error() const { return error_; }
  // The exported symbol, or nullptr when there is none (or no library).
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};
