// What our X11 windows do alike on their own connections: the host's idle call handles the
// waiting events and repaints from the off-screen picture, and a lost connection is never touched
// again, since Xlib keeps it locked.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include "platform/x11/error_trap.h"

// Copies the whole off-screen picture to the window's surface.
inline void copyToScreen(cairo_surface_t* screen, cairo_surface_t* picture) {
  cairo_t* cr = cairo_create(screen);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(screen);
}

// Hands each waiting event to dispatch, then, when a paint is pending and the window is still
// there, repaints once. dead and gone are the window's own flags, which the events may set; the
// pending paint may be an atomic flag, for a window asked to repaint from another thread.
template <class PaintFlag, class Dispatch, class Repaint>
void runEventRound(Display* display, const bool& dead, const bool& gone, PaintFlag& paintPending,
                   Dispatch dispatch, Repaint repaint) {
  if (dead) return;
  ErrorTrap trap(display);
  while (!dead && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    dispatch(event);
  }
  if (paintPending && !gone && !dead) {
    paintPending = false;
    repaint();
  }
  if (!dead) XFlush(display);
}
