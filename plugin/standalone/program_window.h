// The program's window: the strip and the editor in one top-level window, run from the main
// thread's loop. Program choices from the strip are made there, on the main thread, as MIDI
// program changes are; the strip shows whichever came last.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/hosted_editor.h"
#include "engine/patch_record.h"
#include "platform/top_window.h"

class Instrument;

class ProgramWindow : private TopWindowClient {
 public:
  // The window with the editor open in it; null when there is no display to show it on.
  static std::unique_ptr<ProgramWindow> open(Instrument& instrument);
  ~ProgramWindow() override;
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // Handles the window's and the editor's events and repaints; answers whether the strip
  // selected a program.
  bool idle();

  // The user closed the window, or the display went away.
  bool closed() const;

 private:
  explicit ProgramWindow(Instrument& instrument);

  void paintStrip(Canvas& back) override;
  void stripMouse(WindowMessage message, int x, int y) override;

  Instrument& instrument_;
  std::unique_ptr<TopWindow> window_;
  std::unique_ptr<HostedEditor> editor_;
  bool selected_ = false;
  // What the strip shows, to repaint it when the program or its name changes.
  int32_t shownProgram_ = -1;
  char shownName_[kPatchNameBytes + 1] = {};
  int width_ = 0;
};
