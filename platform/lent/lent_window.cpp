// The editor's windows and dialogs taken from the window system lent last, or none before one is.
#include "platform/lent/lent_window.h"

#include <atomic>

namespace {

// One window system serves the whole process, whichever editor asked for it to be lent.
std::atomic<const WindowSystem*> gLent{nullptr};

}  // namespace

void lendWindowSystem(const WindowSystem* system) {
  gLent.store(system);
}

std::unique_ptr<EditorWindow> createEditorWindow(void* parent, int width, int height,
                                                 WindowClient& client) {
  const WindowSystem* system = gLent.load();
  if (system == nullptr) return nullptr;
  return system->createWindow(parent, width, height, client);
}

std::unique_ptr<FileDialog> startFileDialog(FileDialog::Kind kind, const char* title,
                                            const char* filterName, const char* pattern,
                                            const char* defaultExtension, const char* startFolder) {
  const WindowSystem* system = gLent.load();
  if (system == nullptr) return nullptr;
  return system->startFileDialog(kind, title, filterName, pattern, defaultExtension, startFolder);
}
