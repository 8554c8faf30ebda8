// The editor's window as the window system gives it: a child of the host's window with an
// off-screen canvas that is copied to the screen when the window needs painting, mouse input,
// a one-line edit field for the name box, file drops and file dialogs. Each window system
// (x11/, and later win32/) implements it; the editor never sees the window system itself.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/canvas.h"

// Mouse and drop messages, numbered as the Windows messages they stand for (mouse move, left
// button down and up, files dropped); the command handler receives them as notification codes.
enum WindowMessage : int32_t {
  MsgMove = 512,
  MsgPress = 513,
  MsgRelease = 514,
  MsgDrop = 563,
};

// Room for a path the window system hands over, a dropped file or a dialog's choice, terminator
// included; the engine keeps such paths in fields of the same size.
constexpr int kPathBytes = 260;
// Room for the name under which a window system files the editor's windows.
constexpr int kWindowClassNameBytes = 100;

// Implemented by the editor: what the window asks of it.
class WindowClient {
 public:
  virtual ~WindowClient() = default;
  // Draw what needs drawing into the window's back canvas; the window copies the whole canvas to
  // the screen afterwards.
  virtual void paint(Canvas& back) = 0;
  // A mouse message at window coordinates, with whether Shift was down when the user made it.
  // Answers whether the editor handled it. While the button is held, moves and the release arrive
  // wherever the pointer is (the capture). The second press of a double click is not reported,
  // only its release, so a double click acts as one.
  virtual bool mouse(WindowMessage message, int x, int y, bool shift) = 0;
  // The capture ended without the release (another window or the system took the mouse, or the
  // button came up where we could not see it): no release of this press will come.
  virtual void captureLost() = 0;
  // A file dropped at window coordinates; path is terminated and at most kPathBytes - 1
  // characters long (a longer path arrives cut).
  virtual void fileDropped(int x, int y, const char* path) = 0;
  // The user pressed Enter in the edit field, which ends the edit as a click elsewhere does.
  virtual void editFieldEntered() = 0;
  // The name under which a window system that files windows by kind may register the editor's
  // (the same for every editor of one library); empty when the client names none.
  virtual const char* windowClassName() const { return ""; }
};

class EditorWindow {
 public:
  virtual ~EditorWindow() = default;

  // The handle the rest of the system keeps while the window exists (never null).
  virtual void* handle() const = 0;

  // Asks for a paint of the whole window, without erasing it first.
  virtual void invalidate() = 0;

  // Handles the window's pending events, calling the client; the host's editor idle call drives
  // it, so no thread of our own is needed.
  virtual void processEvents() = 0;

  // Maps the window or takes it out of sight; it starts shown.
  virtual void setShown(bool shown) = 0;

  // The edit field: shown over a rectangle holding text, hidden again, and read back (at most
  // capacity - 1 characters and a terminator).
  virtual void showEditField(int x, int y, int width, int height, const char* text) = 0;
  virtual void hideEditField() = 0;
  virtual void editFieldText(char* text, int capacity) const = 0;
};

// Creates the window as a child of parent (the host's window), width by height pixels; null
// when the window system refuses.
std::unique_ptr<EditorWindow> createEditorWindow(void* parent, int width, int height,
                                                 WindowClient& client);

// A file dialog: started, then asked whether the user has chosen, at once and on later idle
// calls. One that runs beside the host keeps it responsive meanwhile; a modal one (the system's
// own on Windows) has its answer by the time it is started.
class FileDialog {
 public:
  enum Kind { Save, Open };
  enum State { Running, Chosen, Cancelled };
  virtual ~FileDialog() = default;
  virtual State poll() = 0;
  // The chosen path once poll answered Chosen.
  virtual const char* path() const = 0;
};

// Starts a dialog titled title, filtering files by filterName ("Patch file(*.bin)") and pattern
// ("*.bin"), opening in startFolder; null when the window system offers no dialog (nothing
// happens).
std::unique_ptr<FileDialog> startFileDialog(FileDialog::Kind kind, const char* title,
                                            const char* filterName, const char* pattern,
                                            const char* defaultExtension, const char* startFolder);
