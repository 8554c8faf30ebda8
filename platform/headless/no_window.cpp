// The window system of a program that draws the editor only into images (a picture, a timed
// repaint): no window and no file dialog, so the editor opens none.
#include "platform/editor_window.h"

std::unique_ptr<EditorWindow> createEditorWindow(void*, int, int, WindowClient&) {
  return nullptr;
}

std::unique_ptr<FileDialog> startFileDialog(FileDialog::Kind, const char*, const char*, const char*,
                                            const char*, const char*) {
  return nullptr;
}
