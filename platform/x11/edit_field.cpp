// The name box's edit field: window, drawing, keys and the cursor. The editor window routes the
// field's events here and decides when it is shown.
#include "platform/x11/edit_field.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The look of a plain one-line edit box: a thin frame, a small margin, black on white.
constexpr int kMargin = 3;
constexpr double kFontShare = 0.6;  // of the field's height
constexpr double kMinFontSize = 6;

// The text is Latin-1, as the patch stores it; cairo draws UTF-8.
constexpr int kUtf8Bytes = 2 * kEditFieldChars + 1;
void toUtf8(const char* text, int count, char* out) {
  int o = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out[o++] = static_cast<char>(c);
    } else {
      out[o++] = static_cast<char>(0xC0 | (c >> 6));
      out[o++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out[o] = 0;
}

bool printable(unsigned char c) {
  return (c >= 0x20 && c < 0x7F) || c >= 0xA0;
}

}  // namespace

EditField::EditField(Display* display, Window parent, Visual* visual) : display(display) {
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  // The field keeps the pointer's events it sees from the editor, as a child window of its own.
  attributes.event_mask =
      ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  field = XCreateWindow(display, parent, 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWBackPixel | CWEventMask, &attributes);
  surface = cairo_xlib_surface_create(display, field, visual, 1, 1);
}

EditField::~EditField() {
  cairo_surface_destroy(surface);
  if (!gone) XDestroyWindow(display, field);
}

void EditField::forget() {
  gone = true;
}

void EditField::show(int x, int y, int width, int height, const char* text) {
  if (gone) return;
  this->width = std::max(width, 1);
  this->height = std::max(height, 1);
  length = 0;
  while (text && length < kEditFieldChars && text[length]) {
    content[length] = text[length];
    ++length;
  }
  content[length] = 0;
  cursor = length;
  scroll = 0;

  XMoveResizeWindow(display, field, x, y, this->width, this->height);
  cairo_xlib_surface_set_size(surface, this->width, this->height);
  if (!shown) {
    XGetInputFocus(display, &focusBefore, &revertBefore);
    XMapRaised(display, field);
    shown = true;
  }
  // The field is viewable as soon as the map is processed, which is before the focus request.
  XSetInputFocus(display, field, RevertToParent, CurrentTime);
  draw();
}

void EditField::hide() {
  if (!shown || gone) return;
  shown = false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == field) XSetInputFocus(display, focusBefore, revertBefore, CurrentTime);
  XUnmapWindow(display, field);
}

void EditField::text(char* buffer, int capacity) const {
  if (capacity < 1) return;
  const int count = std::min(length, capacity - 1);
  std::memcpy(buffer, content, static_cast<size_t>(count));
  buffer[count] = 0;
}

bool EditField::handle(XEvent& event) {
  if (!shown || gone) return false;
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) draw();
      break;
    case KeyPress:
      return key(event.xkey);
    case ButtonPress:
      if (event.xbutton.button == Button1) press(event.xbutton.x);
      break;
    default:
      break;
  }
  return false;
}

bool EditField::key(XKeyEvent& event) {
  char typed[8];
  KeySym symbol = NoSymbol;
  const int count = XLookupString(&event, typed, sizeof typed, &symbol, nullptr);
  switch (symbol) {
    case XK_Return:
    case XK_KP_Enter:
      return true;
    case XK_BackSpace:
      if (cursor > 0) {
        std::memmove(content + cursor - 1, content + cursor, static_cast<size_t>(length - cursor));
        --cursor;
        content[--length] = 0;
      }
      break;
    case XK_Delete:
    case XK_KP_Delete:
      if (cursor < length) {
        std::memmove(content + cursor, content + cursor + 1,
                     static_cast<size_t>(length - cursor - 1));
        content[--length] = 0;
      }
      break;
    case XK_Left:
    case XK_KP_Left:
      cursor = std::max(cursor - 1, 0);
      break;
    case XK_Right:
    case XK_KP_Right:
      cursor = std::min(cursor + 1, length);
      break;
    case XK_Home:
    case XK_KP_Home:
      cursor = 0;
      break;
    case XK_End:
    case XK_KP_End:
      cursor = length;
      break;
    default:
      // Control combinations look up as control characters and are refused with the rest.
      if (count != 1 || !printable(static_cast<unsigned char>(typed[0]))) return false;
      if (length >= kEditFieldChars) return false;
      std::memmove(content + cursor + 1, content + cursor, static_cast<size_t>(length - cursor));
      content[cursor++] = typed[0];
      content[++length] = 0;
      break;
  }
  draw();
  return false;
}

void EditField::press(int x) {
  XSetInputFocus(display, field, RevertToParent, CurrentTime);
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_surface_destroy(scratch);
  setFont(cr);
  // The character boundary nearest to the click.
  const double at = x - textLeft(cr);
  int best = 0;
  for (int i = 1; i <= length; ++i) {
    if (std::abs(advance(cr, i) - at) < std::abs(advance(cr, best) - at)) best = i;
  }
  cairo_destroy(cr);
  cursor = best;
  draw();
}

void EditField::setFont(cairo_t* cr) const {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, std::max(height * kFontShare, kMinFontSize));
}

double EditField::advance(cairo_t* cr, int index) const {
  char utf8[kUtf8Bytes];
  toUtf8(content, index, utf8);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8, &extents);
  return extents.x_advance;
}

double EditField::textLeft(cairo_t* cr) {
  // Scrolled so that the cursor stays inside the frame.
  const double room = width - 2 * kMargin;
  const double caret = advance(cr, cursor);
  double shift = scroll;
  if (caret - shift > room) shift = caret - room;
  if (caret < shift) shift = caret;
  scroll = shift;
  return kMargin - shift;
}

void EditField::draw() {
  // Drawn off-screen and copied: text drawn straight onto the window would leave glyph caches on
  // the connection that outlive it.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
  cairo_stroke(cr);

  cairo_rectangle(cr, 1, 1, width - 2, height - 2);
  cairo_clip(cr);
  setFont(cr);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double left = textLeft(cr);
  const double baseline = (height - (font.ascent + font.descent)) / 2 + font.ascent;
  char utf8[kUtf8Bytes];
  toUtf8(content, length, utf8);
  cairo_move_to(cr, left, baseline);
  cairo_show_text(cr, utf8);

  const double caret = static_cast<int>(left + advance(cr, cursor)) + 0.5;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_move_to(cr, caret, baseline - font.ascent);
  cairo_line_to(cr, caret, baseline + font.descent);
  cairo_stroke(cr);
  cairo_destroy(cr);

  cr = cairo_create(surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  cairo_surface_flush(surface);
}
