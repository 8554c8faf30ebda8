// The XDND drop target: the messages of a drag over the editor window, fetching the dropped URI
// list from the source and decoding the first file's path.
#include "platform/x11/xdnd.h"

#include <X11/Xatom.h>

#include <cstring>

namespace {

// The highest protocol version we speak; sources below the lowest are ignored.
constexpr long kOurVersion = 5;
constexpr long kLowestVersion = 3;

// Bits of the message fields.
constexpr long kManyTypes = 1;        // XdndEnter: the types are in the source's XdndTypeList
constexpr long kAccept = 1;           // XdndStatus and XdndFinished
constexpr long kWantPositions = 2;    // XdndStatus: keep sending positions anywhere in the window
constexpr int kVersionShift = 24;     // XdndEnter: the source's version in the top byte
constexpr int kCoordinateShift = 16;  // XdndPosition: x in the high half, y in the low half
constexpr long kCoordinateMask = 0xFFFF;

// A URI list for a drop is a few lines; a longer one is cut, which loses only later entries.
constexpr long kMaxListWords = 16384;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool firstFileOfUriList(const char* list, size_t length, char* path, size_t capacity) {
  if (capacity == 0) return false;
  path[0] = 0;
  length = strnlen(list, length);
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && list[end] != '\r' && list[end] != '\n')
      ++end;
    const char* line = list + at;
    const size_t lineLength = end - at;
    at = end;
    while (at < length && (list[at] == '\r' || list[at] == '\n'))
      ++at;
    if (lineLength == 0 || line[0] == '#') continue;

    // file:///path, file://host/path (the host is taken to be this one) and file:/path.
    static constexpr char kScheme[] = "file:";
    constexpr size_t kSchemeLength = sizeof kScheme - 1;
    if (lineLength < kSchemeLength || std::strncmp(line, kScheme, kSchemeLength) != 0) continue;
    size_t from = kSchemeLength;
    if (lineLength - from >= 2 && line[from] == '/' && line[from + 1] == '/') {
      from += 2;
      while (from < lineLength && line[from] != '/')
        ++from;
    }
    if (from >= lineLength || line[from] != '/') continue;

    size_t out = 0;
    for (size_t i = from; i < lineLength && out + 1 < capacity; ++i) {
      char c = line[i];
      if (c == '%' && i + 2 < lineLength) {
        const int high = hexValue(line[i + 1]);
        const int low = hexValue(line[i + 2]);
        // An escaped terminator would end the path early and name another file; it stays as is.
        if (high >= 0 && low >= 0 && (high | low) != 0) {
          c = static_cast<char>(high * 16 + low);
          i += 2;
        }
      }
      path[out++] = c;
    }
    path[out] = 0;
    return true;
  }
  return false;
}

XdndTarget::XdndTarget(Display* display, Window window) : display(display), window(window) {
  aware = XInternAtom(display, "XdndAware", False);
  enterType = XInternAtom(display, "XdndEnter", False);
  positionType = XInternAtom(display, "XdndPosition", False);
  statusType = XInternAtom(display, "XdndStatus", False);
  leaveType = XInternAtom(display, "XdndLeave", False);
  dropType = XInternAtom(display, "XdndDrop", False);
  finishedType = XInternAtom(display, "XdndFinished", False);
  selection = XInternAtom(display, "XdndSelection", False);
  typeList = XInternAtom(display, "XdndTypeList", False);
  uriList = XInternAtom(display, "text/uri-list", False);
  actionCopy = XInternAtom(display, "XdndActionCopy", False);
  const long announced = kOurVersion;
  XChangeProperty(display, window, aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&announced), 1);
}

bool XdndTarget::handle(const XEvent& event, WindowClient& client) {
  if (event.type == SelectionNotify) {
    if (event.xselection.selection != selection) return false;
    received(event.xselection, client);
    return true;
  }
  if (event.type != ClientMessage || event.xclient.format != 32) return false;
  const XClientMessageEvent& message = event.xclient;
  if (message.message_type == enterType) {
    enter(message);
  } else if (message.message_type == positionType) {
    position(message);
  } else if (message.message_type == dropType) {
    drop(message);
  } else if (message.message_type == leaveType) {
    if (static_cast<Window>(message.data.l[0]) == source && !awaitingData) source = 0;
  } else {
    return false;
  }
  return true;
}

void XdndTarget::enter(const XClientMessageEvent& message) {
  const long theirs = (message.data.l[1] >> kVersionShift) & 0xFF;
  if (theirs < kLowestVersion) return;
  // Every message we send means the same in versions 3 to 5, so the version needs no keeping.
  source = static_cast<Window>(message.data.l[0]);
  acceptable = offersUriList(message);
  awaitingData = false;
}

bool XdndTarget::offersUriList(const XClientMessageEvent& message) {
  if (!(message.data.l[1] & kManyTypes)) {
    for (int i = 2; i < 5; ++i) {
      if (static_cast<Atom>(message.data.l[i]) == uriList) return true;
    }
    return false;
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, source, typeList, 0, kMaxListWords, False, XA_ATOM, &type,
                         &format, &count, &remaining, &data) == Success &&
      type == XA_ATOM && format == 32) {
    // Format-32 properties arrive as an array of long, whatever the size of long.
    const long* types = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i)
      found = static_cast<Atom>(types[i]) == uriList;
  }
  if (data) XFree(data);
  return found;
}

void XdndTarget::position(const XClientMessageEvent& message) {
  if (static_cast<Window>(message.data.l[0]) != source || source == 0) return;
  const int rootX = static_cast<int>((message.data.l[2] >> kCoordinateShift) & kCoordinateMask);
  const int rootY = static_cast<int>(message.data.l[2] & kCoordinateMask);
  Window child = 0;
  if (!XTranslateCoordinates(display, DefaultRootWindow(display), window, rootX, rootY, &x, &y,
                             &child)) {
    x = y = 0;
  }
  // Whatever the source proposes, a drop here copies: the file stays where it is.
  send(statusType, acceptable ? kAccept | kWantPositions : 0, 0, 0, acceptable ? actionCopy : 0);
}

void XdndTarget::drop(const XClientMessageEvent& message) {
  if (static_cast<Window>(message.data.l[0]) != source || source == 0) return;
  if (!acceptable) {
    finish(false);
    return;
  }
  awaitingData = true;
  // The data arrives in a property of our window, announced by SelectionNotify.
  XConvertSelection(display, selection, uriList, selection, window,
                    static_cast<Time>(message.data.l[2]));
}

void XdndTarget::received(const XSelectionEvent& notification, WindowClient& client) {
  if (!awaitingData) return;
  awaitingData = false;
  bool delivered = false;
  if (notification.property != None) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, notification.property, 0, kMaxListWords, True,
                           AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
        data && format == 8) {
      char path[kPathBytes];
      if (firstFileOfUriList(reinterpret_cast<const char*>(data), count, path, sizeof path)) {
        client.fileDropped(x, y, path);
        delivered = true;
      }
    }
    if (data) XFree(data);
  }
  finish(delivered);
}

void XdndTarget::finish(bool accepted) {
  // Version 5 reports the outcome; earlier sources read only the window field.
  send(finishedType, accepted ? kAccept : 0, accepted ? static_cast<long>(actionCopy) : 0, 0, 0);
  source = 0;
  acceptable = false;
}

void XdndTarget::send(Atom type, long detail, long second, long third, long fourth) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = source;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(window);
  event.xclient.data.l[1] = detail;
  event.xclient.data.l[2] = second;
  event.xclient.data.l[3] = third;
  event.xclient.data.l[4] = fourth;
  XSendEvent(display, source, False, NoEventMask, &event);
  XFlush(display);
}
