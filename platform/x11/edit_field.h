// The name box's one-line edit field: a child window of the editor's that draws itself, takes the
// keyboard focus while shown and edits Latin-1 text with a cursor. Showing, hiding and reading
// back are the editor window's to ask for; callers hold an ErrorTrap.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

// The name box holds a patch name of 23 characters and its terminator.
constexpr int kEditFieldChars = 23;

class EditField {
 public:
  // A hidden field inside parent, whose visual it shares.
  EditField(Display* display, Window parent, Visual* visual);
  ~EditField();
  EditField(const EditField&) = delete;
  EditField& operator=(const EditField&) = delete;

  // Over the rectangle, holding text (cut to kEditFieldChars), with the cursor after it.
  void show(int x, int y, int width, int height, const char* text);
  void hide();
  // At most capacity - 1 characters and a terminator; nothing for a capacity below 1.
  void text(char* buffer, int capacity) const;

  Window window() const { return field; }
  // Events reported on the field's window; answers whether one was the Enter that ends the edit.
  bool handle(XEvent& event);
  // The field's window went with its parent; nothing must touch it any more.
  void forget();

 private:
  bool key(XKeyEvent& event);
  void press(int x);
  void draw();
  // Where the text starts, scrolled to keep the cursor in sight, and how far the first index
  // characters reach, in field pixels.
  double textLeft(cairo_t* cr);
  double advance(cairo_t* cr, int index) const;
  void setFont(cairo_t* cr) const;

  Display* display;
  Window field = 0;
  cairo_surface_t* surface = nullptr;
  int width = 1;
  int height = 1;
  bool shown = false;
  bool gone = false;

  char content[kEditFieldChars + 1] = {};
  int length = 0;
  int cursor = 0;
  // How far the text is scrolled to the left to keep the cursor in sight.
  double scroll = 0;

  // Where the keyboard focus was before the field took it, to give it back on hiding.
  Window focusBefore = 0;
  int revertBefore = RevertToParent;
};
