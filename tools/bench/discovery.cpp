// The folder search. Nothing here loads a file: which of them are instruments the benchmark
// learns by loading each in a process of its own.
#include "tools/bench/discovery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSystemFolders[] = {"/usr/local/lib/vst", "/usr/lib/vst", "/usr/lib64/vst"};
// Debian's multiarch folders: /usr/lib/x86_64-linux-gnu/vst and the like.
constexpr const char* kMultiarchRoots[] = {"/usr/local/lib", "/usr/lib"};
constexpr const char* kMultiarchMark = "-linux-gnu";

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

std::vector<std::string> vstFolders() {
  std::vector<fs::path> folders;
  if (const char* list = std::getenv("VST_PATH"); list != nullptr) {
    std::stringstream entries(list);
    std::string entry;
    while (std::getline(entries, entry, ':')) {
      if (!entry.empty()) folders.emplace_back(entry);
    }
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folders.push_back(fs::path(home) / ".vst");
  }
  for (const char* folder : kSystemFolders)
    folders.emplace_back(folder);
  for (const char* root : kMultiarchRoots) {
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.find(kMultiarchMark) != std::string::npos) found.push_back(it->path() / "vst");
    }
    std::sort(found.begin(), found.end());
    folders.insert(folders.end(), found.begin(), found.end());
  }

  std::vector<std::string> existing;
  std::set<std::string> seen;
  for (const fs::path& folder : folders) {
    if (!isFolder(folder)) continue;
    std::error_code error;
    const fs::path canonical = fs::canonical(folder, error);
    if (error || !seen.insert(canonical.string()).second) continue;
    existing.push_back(folder.lexically_normal().string());
  }
  return existing;
}

std::vector<std::string> findInstalledPlugins() {
  std::vector<std::string> plugins;
  std::set<std::string> seen;
  for (const std::string& folder : vstFolders()) {
    std::vector<std::string> inFolder;
    std::error_code error;
    const auto options = fs::directory_options::follow_directory_symlink |
                         fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, error), end; !error && it != end;
         it.increment(error)) {
      std::error_code typeError;
      if (it->path().extension() != ".so" || !it->is_regular_file(typeError)) continue;
      const fs::path canonical = fs::canonical(it->path(), typeError);
      if (typeError || !seen.insert(canonical.string()).second) continue;
      inFolder.push_back(it->path().string());
    }
    std::sort(inFolder.begin(), inFolder.end());
    plugins.insert(plugins.end(), inFolder.begin(), inFolder.end());
  }
  return plugins;
}
