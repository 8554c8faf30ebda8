// The window system of a module that links none of its own: another module of the process (the
// LV2 UI's) lends its editor windows and file dialogs at run time.
#pragma once

#include <memory>

#include "platform/editor_window.h"

// The two entries of editor_window.h, as the lending module implements them.
struct WindowSystem {
  std::unique_ptr<EditorWindow> (*createWindow)(void* parent, int width, int height,
                                                WindowClient& client);
  std::unique_ptr<FileDialog> (*startFileDialog)(FileDialog::Kind kind, const char* title,
                                                 const char* filterName, const char* pattern,
                                                 const char* defaultExtension,
                                                 const char* startFolder);
};

// From now on the editor's windows and dialogs are the lender's; until a first lending the editor
// opens none. The lender must stay loaded for as long as this module may open one.
void lendWindowSystem(const WindowSystem* system);
