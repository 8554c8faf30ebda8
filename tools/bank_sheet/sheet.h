// The contact sheet as a picture: a title, then a grid with a cell for each program holding its
// number and name, the keys it played, its spectrogram and its loudness strip; written as a PNG.
// The cells of a row share one time axis, long enough for the row's longest sound. The values
// drawn come from the analysis.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

constexpr int kSheetColumns = 8;

class Sheet {
 public:
  explicit Sheet(int programs);
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  // Up to two lines.
  void title(const std::vector<std::string>& lines);
  // The frame and label of a cell; an empty name leaves the cell empty.
  void cell(int program, const std::string& name);
  // The keys played, at the right of the cell's label.
  void notes(int program, const std::string& text);
  // spanFrames is the length of the row's time axis.
  void spectrum(int program, const std::vector<double>& picture, long spanFrames);
  void envelope(int program, const std::vector<double>& levels, long spanFrames);

  // Writes the PNG to a new file that takes path's name once it is whole.
  bool save(const std::string& path, std::string& error);

 private:
  // A thin line where the key is let go.
  void releaseMark(int program, int top, int height, long spanFrames);
  // Marks along the strip's foot, one a second and a longer one every five.
  void secondTicks(int program, double top, long spanFrames);

  int rows_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};
