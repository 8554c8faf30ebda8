// The file dialogs of the X11 backend: the dialog programs run as children (file_dialog.cpp) and
// the desktop's file chooser portal reached over the session bus (portal_dialog.cpp), tried in
// that order by startFileDialog.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/editor_window.h"

// The path a dialog answered, length characters at given, made what the commands receive: a save
// path without an extension gets defaultExtension. A path that does not fit kPathBytes is refused
// (false) rather than cut, which would name another file.
bool completeChosenPath(const char* given, size_t length, bool save, const char* defaultExtension,
                        char (&chosen)[kPathBytes]);

// The portal's dialog; null when no session bus can be reached. A bus on which no portal answers
// ends the dialog Cancelled. Either way the user is told once per process that no file chooser
// exists.
std::unique_ptr<FileDialog> startPortalDialog(FileDialog::Kind kind, const char* title,
                                              const char* filterName, const char* pattern,
                                              const char* defaultExtension,
                                              const char* startFolder);
