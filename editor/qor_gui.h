// The plug-in's editor object: what a door sizes, opens, idles and closes, and the client of its
// window; building the controls, drawing, input and the commands are the other files of this
// folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "editor/drawing.h"
#include "editor/editor_owner.h"
#include "editor/hosted_editor.h"
#include "platform/editor_window.h"

class SynthEngine;
struct ControlNode;

class qorGui : public HostedEditor, public WindowClient {
 public:
  qorGui(EditorOwner& owner, SynthEngine& engine);
  ~qorGui() override;
  qorGui(const qorGui&) = delete;
  qorGui& operator=(const qorGui&) = delete;

  // The door's editor requests.
  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool open(void* parent) override;
  void close() override;
  void* windowHandle() const override;
  void idle() override;
  void repaint() override;
  void setShown(bool shown) override;

  // What the window asks of the editor.
  void paint(Canvas& back) override;
  bool mouse(WindowMessage message, int x, int y, bool shift) override;
  void captureLost() override;
  void fileDropped(int x, int y, const char* path) override;
  void editFieldEntered() override;

  // Input (input.cpp). handleMouse answers whether the message was handled.
  bool handleMouse(WindowMessage message, int x, int y, bool shift = false);
  void handleDrop(int x, int y, const char* path);

  // Commands that wait for a file dialog (commands.cpp): one at a time, carried out as soon as it
  // answers: at once for a modal dialog, otherwise at an idle call or at the latest at close.
  void startFileCommand(int32_t command);
  void pollFileCommand();
  bool fileCommandRunning() const { return dialog != nullptr; }

  // Asks the open window, if any, for a full repaint without erasing it.
  void invalidateWindow();

  EditorWindow* window() const { return editorWindow.get(); }
  const ControlNode* focusedControl() const { return focused; }
  const ControlNode* capturedControl() const { return captured; }
  const char* windowClassName() const override { return className; }
  // Editor windows open in the process, over all instances.
  static int32_t openEditors() { return openEditorCount.load(); }

  SynthEngine& engine;
  EditorOwner& owner;

 private:
  bool press(int x, int y);
  bool pressControl(ControlNode& hit);
  bool move(int x, int y, bool shift);
  bool release();
  // Lets go of the captured control; a knob's drag ends its gesture.
  void endDrag();
  // Sends the focused control's value again and, for the name box, takes the edited name.
  void releaseFocused();
  void commitNameEdit();
  // The control's current value, read while host requests are held off.
  float lookedValue(const ControlNode& control);

  int32_t width_ = 0;
  int32_t height_ = 0;
  PaintCopy paintCopy;  // what the last paint drew, kept so no paint allocates for it again

  char className[kWindowClassNameBytes] = {};
  int32_t lastX = 0;
  int32_t lastY = 0;
  ControlNode* captured = nullptr;
  ControlNode* focused = nullptr;
  uint32_t nameEditReplacements = 0;  // the engine's count of replaced patches at the edit's start
  // The window owns what the window system gives it: the edit field and the back canvas.
  std::unique_ptr<EditorWindow> editorWindow;
  std::unique_ptr<FileDialog> dialog;
  int32_t dialogCommand = 0;

  static std::atomic<int32_t> openEditorCount;
};
