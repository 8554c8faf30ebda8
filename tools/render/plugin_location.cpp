// The search list for the plug-in module. The installed folder is fixed when the tool is built.
#include "tools/render/plugin_location.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#ifndef KESTRUNE_INSTALLED_VST_DIR
#define KESTRUNE_INSTALLED_VST_DIR ""
#endif

std::vector<std::string> moduleCandidates() {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back(self.parent_path());
  if (*KESTRUNE_INSTALLED_VST_DIR != '\0') folders.emplace_back(KESTRUNE_INSTALLED_VST_DIR);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folders.push_back(std::filesystem::path(home) / ".vst");
  }
  folders.emplace_back("/usr/local/lib/vst");
  folders.emplace_back("/usr/lib/vst");

  std::vector<std::string> candidates;
  for (const std::filesystem::path& folder : folders) {
    const std::string candidate = (folder / kModuleName).lexically_normal().string();
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
      candidates.push_back(candidate);
    }
  }
  return candidates;
}

std::string findModule() {
  for (const std::string& candidate : moduleCandidates()) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

std::string moduleNotFound() {
  std::string places;
  for (const std::string& candidate : moduleCandidates()) {
    places += (places.empty() ? "" : ", ") + candidate;
  }
  return std::string("cannot find ") + kModuleName + " (looked for " + places +
         "); name it with --plugin";
}
