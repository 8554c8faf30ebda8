// What a door asks of the editor it hosts, in its host's words for it: the window's size, open
// in a parent window, idle, show or hide, close. Every format's door speaks to the editor only
// through this; a format with an editor interface of its own adapts that to it.
#pragma once

#include <cstdint>

class HostedEditor {
 public:
  virtual ~HostedEditor() = default;

  // The window's size in pixels, the same from construction to destruction.
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;

  // Opens the window inside parent (a second open without a close moves it there); answers
  // whether a window came. Closing keeps the editor, which may open again.
  virtual bool open(void* parent) = 0;
  virtual void close() = 0;
  // The open window's own system handle, null while closed.
  virtual void* windowHandle() const = 0;

  // Carries out what waits for the editor's thread: repaints host requests asked for, a file
  // dialog's answer, the window's pending events.
  virtual void idle() = 0;
  // Asks an open window to draw itself whole again soon; a closed editor ignores it.
  virtual void repaint() = 0;
  // Takes an open window out of sight or brings it back, for a host that hides an editor it
  // keeps; a closed editor ignores it.
  virtual void setShown(bool shown) = 0;
};
