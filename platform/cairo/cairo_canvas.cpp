// The canvas primitives on cairo. Shapes are drawn without antialiasing on pixel centres so that
// each covers exactly the pixels its integer coordinates name; text is antialiased, as the
// system's own text would be. Which surface is drawn on belongs to the caller.
#include "platform/cairo/cairo_canvas.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace {

constexpr const char* kFaceName = "DejaVu Sans";
// A font asked for with height 0 gets the system font's cell.
constexpr int kDefaultFontHeight = 16;
// Larger requests are limited: no surface we draw on is taller, and the font engine refuses
// sizes far beyond it, which would leave the cairo context unusable.
constexpr int kMaxFontHeight = 1024;
constexpr int kMaxPenWidth = 1024;
// The coordinate range the system's own drawing accepts; it also keeps the line arithmetic
// below within 64 bits.
constexpr int kCoordinateLimit = 1 << 27;
// Ellipses beyond this are squeezed into it; cairo's fixed-point coordinates end near 2^23.
constexpr int kCurveLimit = 1 << 22;
// Metrics are read at a size large enough that rounding does not disturb the proportions.
constexpr double kMetricSize = 1000.0;

// Underline and strike-out lines as the face places them, in fractions of its size.
constexpr double kUnderlineDrop = 0.0635;
constexpr double kStrikeOutRise = 0.259;
constexpr double kLineThickness = 0.044;

constexpr double kPi = 3.14159265358979323846;

int clampInt(int value, int low, int high) {
  return std::min(std::max(value, low), high);
}

// The box in order and within cairo's reach; false when it holds no pixel.
bool orderBox(int& left, int& top, int& right, int& bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = clampInt(left, -kCurveLimit, kCurveLimit);
  right = clampInt(right, -kCurveLimit, kCurveLimit);
  top = clampInt(top, -kCurveLimit, kCurveLimit);
  bottom = clampInt(bottom, -kCurveLimit, kCurveLimit);
  return left != right && top != bottom;
}

int roundPositive(double value) {
  return static_cast<int>(value + 0.5);
}

// Text arrives in the system's 8-bit code page (Windows-1252); cairo wants UTF-8 and refuses
// anything else for good, so every byte is mapped to a character it can show.
const uint16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string toUtf8(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned code = static_cast<unsigned char>(*p);
    if (code >= 0x80 && code < 0xA0) code = kHighControls[code - 0x80];
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// An odd pen centred on a pixel centre covers whole pixels; an even one does so centred on a
// pixel corner, and then takes the extra pixel above and to the left.
double penOffset(int width) {
  return width % 2 == 1 ? 0.5 : 0.0;
}

}  // namespace

CairoCanvas::CairoCanvas(cairo_surface_t* surface)
    : target(cairo_surface_reference(surface)), cr(cairo_create(surface)) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  // Whole-pixel advances and extents, as the editor's centring arithmetic expects.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  selectFont(kDefaultFontHeight, 0);
}

CairoCanvas::~CairoCanvas() {
  if (fontFace != nullptr) cairo_font_face_destroy(fontFace);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
}

cairo_surface_t* CairoCanvas::surface() const {
  cairo_surface_flush(target);
  return target;
}

void CairoCanvas::selectPen(Colour colour, int width) {
  penColour = colour;
  // Width 0 and below draw one pixel wide, as the system's own pens do.
  penWidth = clampInt(width, 1, kMaxPenWidth);
}

void CairoCanvas::selectBrush(Colour colour) {
  brushColour = colour;
}

void CairoCanvas::setTextColour(Colour colour) {
  textColour = colour;
}

void CairoCanvas::selectFont(int height, uint32_t style) {
  cairo_font_face_t* face = cairo_toy_font_face_create(
      kFaceName, (style & kFontItalic) != 0 ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
      (style & kFontBold) != 0 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);

  cairo_matrix_t size;
  cairo_matrix_t device;
  cairo_matrix_init_scale(&size, kMetricSize, kMetricSize);
  cairo_matrix_init_identity(&device);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* probe = cairo_scaled_font_create(face, &size, &device, options);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(probe, &extents);
  cairo_scaled_font_destroy(probe);
  cairo_font_options_destroy(options);
  double cell = extents.ascent + extents.descent;
  if (!(cell > 0)) cell = kMetricSize;  // no face at all: keep the arithmetic finite

  // A positive height is the cell (ascent and descent), a negative one the character size.
  if (height == 0) height = kDefaultFontHeight;
  if (height > 0) {
    fontHeight = std::min(height, kMaxFontHeight);
    fontSize = fontHeight * kMetricSize / cell;
  } else {
    fontSize = std::min(-static_cast<double>(height), double{kMaxFontHeight});
    fontHeight = std::max(1, roundPositive(fontSize * cell / kMetricSize));
  }
  fontAscent = roundPositive(fontHeight * extents.ascent / cell);
  fontStyle = style;

  if (fontFace != nullptr) cairo_font_face_destroy(fontFace);
  fontFace = face;
  cairo_set_font_face(cr, fontFace);
  cairo_set_font_size(cr, fontSize);
}

void CairoCanvas::setSource(Colour colour) {
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       ((colour >> 16) & 0xFF) / 255.0);
}

void CairoCanvas::usePen() {
  setSource(penColour);
  cairo_set_line_width(cr, penWidth);
  if (penWidth == 1) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  } else {
    // Wide pens end and turn in round caps, like the system's geometric pens.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  }
}

void CairoCanvas::visibleBox(int& left, int& top, int& right, int& bottom) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  left = static_cast<int>(std::floor(std::max(x1, -double{kCoordinateLimit})));
  top = static_cast<int>(std::floor(std::max(y1, -double{kCoordinateLimit})));
  right = static_cast<int>(std::ceil(std::min(x2, double{kCoordinateLimit})));
  bottom = static_cast<int>(std::ceil(std::min(y2, double{kCoordinateLimit})));
}

void CairoCanvas::rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return;

  // Edges far outside are brought in to just beyond the visible box, which changes nothing that
  // shows and keeps cairo within its coordinate range.
  int boxLeft, boxTop, boxRight, boxBottom;
  visibleBox(boxLeft, boxTop, boxRight, boxBottom);
  const int margin = penWidth + 2;
  left = clampInt(left, boxLeft - margin, boxRight + margin);
  right = clampInt(right, boxLeft - margin, boxRight + margin);
  top = clampInt(top, boxTop - margin, boxBottom + margin);
  bottom = clampInt(bottom, boxTop - margin, boxBottom + margin);

  if (penWidth == 1) {
    // The one-pixel frame is the box less its interior, which also covers boxes one pixel wide
    // that a stroke would leave empty.
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    setSource(penColour);
    cairo_fill(cr);
    if (right - left > 2 && bottom - top > 2) {
      cairo_rectangle(cr, left + 1, top + 1, right - left - 2, bottom - top - 2);
      setSource(brushColour);
      cairo_fill(cr);
    }
    return;
  }
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  setSource(brushColour);
  cairo_fill(cr);
  const double offset = penOffset(penWidth);
  cairo_rectangle(cr, left + offset, top + offset, right - left - 1, bottom - top - 1);
  usePen();
  cairo_stroke(cr);
}

// Rays are measured from the centre of the box's pixels, in the y-down coordinates of the surface,
// so a sweep that is counter-clockwise on screen runs towards smaller angles. The curve is
// written out in quarters of Bezier cubics rather than by scaling a circle, because a box one
// pixel wide would need a singular matrix and cairo would refuse every later call.
void CairoCanvas::ellipsePath(int left, int top, int right, int bottom, int xStart, int yStart,
                              int xEnd, int yEnd) {
  const double cx = (left + right) / 2.0;
  const double cy = (top + bottom) / 2.0;
  const double rx = (right - left - 1) / 2.0;
  const double ry = (bottom - top - 1) / 2.0;
  // The parametric angle where a ray meets the ellipse: scaling the ray by the radii keeps its
  // direction's meaning when the ellipse is not a circle.
  const auto angleOf = [&](int x, int y) {
    return std::atan2((y + 0.5 - cy) * rx, (x + 0.5 - cx) * ry);
  };
  const double from = angleOf(xStart, yStart);
  double sweep = from - angleOf(xEnd, yEnd);
  if (sweep < 0) sweep += 2 * kPi;
  const bool whole = sweep < 1e-9 || sweep > 2 * kPi - 1e-9;
  if (whole) sweep = 2 * kPi;

  const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (kPi / 2) - 1e-9)));
  const double step = sweep / pieces;
  const double handle = 4.0 / 3.0 * std::tan(step / 4);
  double a = from;
  cairo_new_path(cr);
  cairo_move_to(cr, cx + rx * std::cos(a), cy + ry * std::sin(a));
  for (int i = 0; i < pieces; ++i) {
    const double b = a - step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    cairo_curve_to(cr, cx + rx * (ca + handle * sa), cy + ry * (sa - handle * ca),
                   cx + rx * (cb - handle * sb), cy + ry * (sb + handle * cb), cx + rx * cb,
                   cy + ry * sb);
    a = b;
  }
  if (whole) cairo_close_path(cr);
}

void CairoCanvas::ellipse(int left, int top, int right, int bottom) {
  if (!orderBox(left, top, right, bottom)) return;
  if (penWidth == 1 && (right - left == 1 || bottom - top == 1)) {
    // A box one pixel across holds a flat ellipse: all outline, whose stroke would turn round
    // on the centre of its last pixel and leave that pixel out.
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    setSource(penColour);
    cairo_fill(cr);
    return;
  }
  ellipsePath(left, top, right, bottom, 0, 0, 0, 0);
  setSource(brushColour);
  cairo_fill_preserve(cr);
  usePen();
  cairo_stroke(cr);
}

void CairoCanvas::arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                      int yEnd) {
  if (!orderBox(left, top, right, bottom)) return;
  ellipsePath(left, top, right, bottom, xStart, yStart, xEnd, yEnd);
  usePen();
  cairo_stroke(cr);
}

void CairoCanvas::moveTo(int x, int y) {
  currentX = x;
  currentY = y;
}

void CairoCanvas::lineTo(int x, int y) {
  if (penWidth == 1) {
    thinLine(currentX, currentY, x, y);
  } else {
    wideLine(currentX, currentY, x, y);
  }
  currentX = x;
  currentY = y;
}

// One-pixel lines are laid down pixel by pixel, one pixel per step along the longer axis and
// the nearest pixel across it, so that they neither thicken nor break at any slope. Only the
// steps that can show are visited, and each row or column run becomes one rectangle.
void CairoCanvas::thinLine(int x0, int y0, int x1, int y1) {
  x0 = clampInt(x0, -kCoordinateLimit, kCoordinateLimit);
  y0 = clampInt(y0, -kCoordinateLimit, kCoordinateLimit);
  x1 = clampInt(x1, -kCoordinateLimit, kCoordinateLimit);
  y1 = clampInt(y1, -kCoordinateLimit, kCoordinateLimit);
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  if (dx == 0 && dy == 0) return;

  int boxLeft, boxTop, boxRight, boxBottom;
  visibleBox(boxLeft, boxTop, boxRight, boxBottom);
  const bool alongX = std::llabs(dx) >= std::llabs(dy);
  const int64_t major0 = alongX ? x0 : y0;
  const int64_t minor0 = alongX ? y0 : x0;
  const int64_t steps = std::llabs(alongX ? dx : dy);
  const int64_t across = std::llabs(alongX ? dy : dx);
  const int64_t majorSign = (alongX ? dx : dy) < 0 ? -1 : 1;
  const int64_t minorSign = (alongX ? dy : dx) < 0 ? -1 : 1;
  const int64_t majorLow = alongX ? boxLeft : boxTop;
  const int64_t majorHigh = alongX ? boxRight : boxBottom;
  const int64_t minorLow = alongX ? boxTop : boxLeft;
  const int64_t minorHigh = alongX ? boxBottom : boxRight;

  int64_t first = majorSign > 0 ? majorLow - major0 : major0 - (majorHigh - 1);
  int64_t last = majorSign > 0 ? majorHigh - 1 - major0 : major0 - majorLow;
  first = std::max<int64_t>(first, 0);
  last = std::min(last, steps - 1);  // the end point itself is not drawn

  int64_t runMajor = 0, runMinor = 0, runLength = 0;
  const auto flush = [&] {
    if (runLength == 0) return;
    const int64_t start = majorSign > 0 ? runMajor : runMajor - runLength + 1;
    if (alongX) {
      cairo_rectangle(cr, static_cast<double>(start), static_cast<double>(runMinor),
                      static_cast<double>(runLength), 1);
    } else {
      cairo_rectangle(cr, static_cast<double>(runMinor), static_cast<double>(start), 1,
                      static_cast<double>(runLength));
    }
    runLength = 0;
  };
  cairo_new_path(cr);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t minor = minor0 + minorSign * ((2 * i * across + steps) / (2 * steps));
    if (minor < minorLow || minor >= minorHigh) {
      flush();
      continue;
    }
    if (runLength > 0 && minor == runMinor) {
      ++runLength;
    } else {
      flush();
      runMajor = major0 + majorSign * i;
      runMinor = minor;
      runLength = 1;
    }
  }
  flush();
  setSource(penColour);
  cairo_fill(cr);
}

// Wider lines are stroked with round ends, end point included, as the system's geometric pens
// draw them. A line reaching far outside is cut to the visible box widened by the pen first.
void CairoCanvas::wideLine(int x0, int y0, int x1, int y1) {
  if (x0 == x1 && y0 == y1) return;
  const double offset = penOffset(penWidth);
  const double ax = x0 + offset, ay = y0 + offset;
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;

  int boxLeft, boxTop, boxRight, boxBottom;
  visibleBox(boxLeft, boxTop, boxRight, boxBottom);
  const double margin = penWidth + 2.0;
  double t0 = 0, t1 = 1;
  const auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    return t0 <= t1;
  };
  if (!clip(-dx, ax - (boxLeft - margin)) || !clip(dx, boxRight + margin - ax) ||
      !clip(-dy, ay - (boxTop - margin)) || !clip(dy, boxBottom + margin - ay)) {
    return;
  }
  cairo_new_path(cr);
  cairo_move_to(cr, ax + t0 * dx, ay + t0 * dy);
  cairo_line_to(cr, ax + t1 * dx, ay + t1 * dy);
  usePen();
  cairo_stroke(cr);
}

TextExtent CairoCanvas::textExtent(const char* text) {
  const std::string utf8 = toUtf8(text);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8.c_str(), &extents);
  return {roundPositive(std::max(extents.x_advance, 0.0)), fontHeight};
}

void CairoCanvas::textOutClipped(int x, int y, const char* text, int left, int top, int right,
                                 int bottom) {
  if (left >= right || top >= bottom) return;
  cairo_save(cr);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_clip(cr);
  textOut(x, y, text);
  cairo_restore(cr);
}

void CairoCanvas::textOut(int x, int y, const char* text) {
  const std::string utf8 = toUtf8(text);
  if (utf8.empty()) return;
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8.c_str(), &extents);
  const int width = roundPositive(std::max(extents.x_advance, 0.0));
  int boxLeft, boxTop, boxRight, boxBottom;
  visibleBox(boxLeft, boxTop, boxRight, boxBottom);
  if (x >= boxRight || y >= boxBottom || int64_t{x} + width <= boxLeft ||
      int64_t{y} + fontHeight <= boxTop) {
    return;
  }
  const int baseline = y + fontAscent;

  setSource(textColour);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, utf8.c_str());
  cairo_new_path(cr);

  const int thickness = std::max(1, roundPositive(fontSize * kLineThickness));
  if ((fontStyle & kFontUnderline) != 0) {
    textLine(x, baseline + std::max(1, roundPositive(fontSize * kUnderlineDrop)), width, thickness);
  }
  if ((fontStyle & kFontStrikeOut) != 0) {
    textLine(x, baseline - roundPositive(fontSize * kStrikeOutRise), width, thickness);
  }
}

void CairoCanvas::textLine(int x, int y, int width, int thickness) {
  cairo_rectangle(cr, x, y, width, thickness);
  cairo_fill(cr);
}

void releaseFontCaches() {
  cairo_debug_reset_static_data();
  // Fontconfig is reached through cairo, so it is looked up rather than linked.
  if (auto* finish = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "FcFini"))) finish();
}
