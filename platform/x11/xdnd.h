// Files dropped on the editor window through the XDND protocol (versions 3 to 5), as a drop
// target only: the window announces itself, accepts a list of URIs with the copy action and hands
// the first local file's path to the client. Callers hold an ErrorTrap.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

#include "platform/editor_window.h"

// The path of the first file:// entry of a text/uri-list, %XX escapes decoded, cut to capacity - 1
// characters and terminated. Answers false (path left empty) when the list names no local file.
bool firstFileOfUriList(const char* list, size_t length, char* path, size_t capacity);

class XdndTarget {
 public:
  XdndTarget(Display* display, Window window);

  // Handles a client message or selection notification that belongs to a drop; answers whether
  // the event was one. A completed drop calls client.fileDropped.
  bool handle(const XEvent& event, WindowClient& client);

 private:
  void enter(const XClientMessageEvent& message);
  void position(const XClientMessageEvent& message);
  void drop(const XClientMessageEvent& message);
  void received(const XSelectionEvent& selection, WindowClient& client);
  // A message to the source: our window, then detail and the three fields after it.
  void send(Atom type, long detail, long second, long third, long fourth);
  void finish(bool accepted);
  bool offersUriList(const XClientMessageEvent& message);

  Display* display;
  Window window;
  Atom aware, enterType, positionType, statusType, leaveType, dropType, finishedType, selection,
      typeList, uriList, actionCopy;

  // The drag now over the window: its source, whether it offers what we take, whether its data
  // is on the way, and where (in window coordinates) its last position was.
  Window source = 0;
  bool acceptable = false;
  bool awaitingData = false;
  int x = 0;
  int y = 0;
};
