// The sheet's layout and colours, drawn with cairo; the spectrogram's pixels are written straight
// into the image.
#include "tools/bank_sheet/sheet.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tools/bank_sheet/analysis.h"
#include "tools/bank_sheet/program_sound.h"
#include "tools/render/stop_signals.h"

namespace {

constexpr double kTickHz[] = {100.0, 1000.0};
constexpr int kTickLength = 4;

constexpr int kColumns = kSheetColumns;
constexpr int kTitleLines = 2;
constexpr int kTitleLineHeight = 18;
constexpr int kTitleHeight = kTitleLines * kTitleLineHeight + 12;
constexpr int kMargin = 4;
constexpr int kLabelHeight = 16;
constexpr int kStripGap = 2;
constexpr int kStripHeight = 28;
constexpr int kCellWidth = kPlotWidth + 2 * kMargin;
constexpr int kCellHeight = kLabelHeight + kSpectrumHeight + kStripGap + kStripHeight + 2 * kMargin;
constexpr double kFontSize = 11.0;
constexpr double kTitleFontSize = 13.0;
constexpr int kSecondTick = 3;
constexpr int kFiveSecondTick = 7;
constexpr int kSecondsPerLongTick = 5;

struct Rgb {
  double r, g, b;
};

// Dark to bright through violet, red and orange; t is clamped to 0..1.
uint32_t heat(double t) {
  static const Rgb kStops[] = {{0.0, 0.0, 0.0},
                               {0.16, 0.04, 0.35},
                               {0.70, 0.12, 0.33},
                               {0.98, 0.55, 0.08},
                               {1.0, 0.98, 0.78}};
  constexpr int kLast = sizeof(kStops) / sizeof(kStops[0]) - 1;
  t = std::min(1.0, std::max(0.0, t)) * kLast;
  const int i = std::min(static_cast<int>(t), kLast - 1);
  const double f = t - i;
  auto channel = [f](double a, double b) {
    constexpr double kFull = 255.0;
    return static_cast<uint32_t>((a + (b - a) * f) * kFull + 0.5);
  };
  const Rgb& a = kStops[i];
  const Rgb& b = kStops[i + 1];
  return 0xFF000000u | channel(a.r, b.r) << 16 | channel(a.g, b.g) << 8 | channel(a.b, b.b);
}

void setColour(cairo_t* cr, double r, double g, double b) {
  cairo_set_source_rgb(cr, r, g, b);
}

int cellLeft(int program) {
  return (program % kColumns) * kCellWidth;
}

int cellTop(int program) {
  return kTitleHeight + (program / kColumns) * kCellHeight;
}

int plotTop(int program) {
  return cellTop(program) + kMargin + kLabelHeight;
}

}  // namespace

Sheet::Sheet(int programs)
    : rows_((programs + kColumns - 1) / kColumns),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kColumns * kCellWidth,
                                          kTitleHeight + rows_ * kCellHeight)),
      cr_(cairo_create(surface_)) {
  setColour(cr_, 0.10, 0.10, 0.12);
  cairo_paint(cr_);
  cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

Sheet::~Sheet() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Sheet::title(const std::vector<std::string>& lines) {
  setColour(cr_, 0.92, 0.92, 0.92);
  cairo_set_font_size(cr_, kTitleFontSize);
  for (size_t line = 0; line < lines.size() && line < size_t{kTitleLines}; ++line) {
    cairo_move_to(cr_, kMargin * 2, kMargin + kTitleFontSize + line * kTitleLineHeight);
    cairo_show_text(cr_, lines[line].c_str());
  }
}

void Sheet::cell(int program, const std::string& name) {
  const double left = cellLeft(program);
  const double top = cellTop(program);
  setColour(cr_, 0.16, 0.16, 0.19);
  cairo_rectangle(cr_, left + 1, top + 1, kCellWidth - 2, kCellHeight - 2);
  cairo_fill(cr_);
  cairo_set_font_size(cr_, kFontSize);
  const std::string label = std::to_string(program) + "  " + (name.empty() ? "(empty)" : name);
  if (name.empty()) {
    setColour(cr_, 0.45, 0.45, 0.45);
  } else {
    setColour(cr_, 0.95, 0.95, 0.95);
  }
  cairo_move_to(cr_, left + kMargin, top + kMargin + kFontSize);
  cairo_show_text(cr_, label.c_str());
}

void Sheet::notes(int program, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_set_font_size(cr_, kFontSize);
  cairo_text_extents(cr_, text.c_str(), &extents);
  setColour(cr_, 0.6, 0.6, 0.65);
  cairo_move_to(cr_, cellLeft(program) + kCellWidth - kMargin - extents.x_advance,
                cellTop(program) + kMargin + kFontSize);
  cairo_show_text(cr_, text.c_str());
}

void Sheet::spectrum(int program, const std::vector<double>& picture, long spanFrames) {
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const int left = cellLeft(program) + kMargin;
  const int top = plotTop(program);
  for (int row = 0; row < kSpectrumHeight; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(top + row) * stride);
    for (int column = 0; column < kPlotWidth; ++column) {
      const double db = picture[static_cast<size_t>(row) * kPlotWidth + column];
      line[left + column] = heat((db - kFloorDb) / -kFloorDb);
    }
  }
  cairo_surface_mark_dirty(surface_);
  releaseMark(program, top, kSpectrumHeight, spanFrames);
  // Ticks at the left edge where each decade begins, for reading the log axis.
  cairo_set_source_rgba(cr_, 1.0, 1.0, 1.0, 0.6);
  for (double hz : kTickHz) {
    const double y = top + kSpectrumHeight -
                     kSpectrumHeight * std::log(hz / kLowestHz) / std::log(kHighestHz / kLowestHz);
    cairo_move_to(cr_, left, std::floor(y) + 0.5);
    cairo_line_to(cr_, left + kTickLength, std::floor(y) + 0.5);
  }
  cairo_stroke(cr_);
}

void Sheet::envelope(int program, const std::vector<double>& levels, long spanFrames) {
  const double left = cellLeft(program) + kMargin;
  const double top = plotTop(program) + kSpectrumHeight + kStripGap;
  setColour(cr_, 0.05, 0.05, 0.06);
  cairo_rectangle(cr_, left, top, kPlotWidth, kStripHeight);
  cairo_fill(cr_);
  releaseMark(program, static_cast<int>(top), kStripHeight, spanFrames);
  secondTicks(program, top, spanFrames);
  if (levels.empty()) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, left, top, kPlotWidth, kStripHeight);
  cairo_clip(cr_);
  const double step = static_cast<double>(kPlotWidth) * kRmsFrames / spanFrames;
  for (size_t i = 0; i < levels.size(); ++i) {
    const double t = std::min(1.0, std::max(0.0, (levels[i] - kRmsFloorDb) / -kRmsFloorDb));
    const double x = left + (i + 0.5) * step;
    const double y = top + kStripHeight - 1 - t * (kStripHeight - 2);
    if (i == 0) {
      cairo_move_to(cr_, x, y);
    } else {
      cairo_line_to(cr_, x, y);
    }
  }
  setColour(cr_, 0.45, 0.95, 0.55);
  cairo_set_line_width(cr_, 1.2);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

bool Sheet::save(const std::string& path, std::string& error) {
  cairo_surface_flush(surface_);
  StopSafeReplacement file;
  if (!file.begin(path.c_str())) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface_,
      [](void* closure, const unsigned char* bytes, unsigned int length) {
        return static_cast<StopSafeReplacement*>(closure)->write(bytes, length)
                   ? CAIRO_STATUS_SUCCESS
                   : CAIRO_STATUS_WRITE_ERROR;
      },
      &file);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = path + ": cannot write: " + cairo_status_to_string(status);
    return false;
  }
  if (file.commit() != FileReplacement::Replaced) {
    error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}

void Sheet::releaseMark(int program, int top, int height, long spanFrames) {
  const double x = cellLeft(program) + kMargin +
                   std::floor(static_cast<double>(kPlotWidth) * kHoldFrames / spanFrames) + 0.5;
  cairo_set_source_rgba(cr_, 1.0, 1.0, 1.0, 0.35);
  cairo_set_line_width(cr_, 1.0);
  cairo_move_to(cr_, x, top);
  cairo_line_to(cr_, x, top + height);
  cairo_stroke(cr_);
}

void Sheet::secondTicks(int program, double top, long spanFrames) {
  const double left = cellLeft(program) + kMargin;
  const double foot = top + kStripHeight;
  const double pixelsPerSecond = static_cast<double>(kPlotWidth) * kSampleRate / spanFrames;
  cairo_set_source_rgba(cr_, 1.0, 1.0, 1.0, 0.6);
  cairo_set_line_width(cr_, 1.0);
  for (int second = 1; second * pixelsPerSecond < kPlotWidth; ++second) {
    const double x = left + std::floor(second * pixelsPerSecond) + 0.5;
    const int length = second % kSecondsPerLongTick == 0 ? kFiveSecondTick : kSecondTick;
    cairo_move_to(cr_, x, foot);
    cairo_line_to(cr_, x, foot - length);
  }
  cairo_stroke(cr_);
}
