// The contact sheet as a picture: a title, then a grid with a cell for each program holding its
// number and name, the keys it played, its spectrogram and its loudness strip; written as a PNG.
// The values drawn come from the analysis.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

class Sheet {
 public:
  explicit Sheet(int programs);
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  void title(const std::string& text);
  // The frame and label of a cell; an empty name leaves the cell empty.
  void cell(int program, const std::string& name);
  // The keys played, at the right of the cell's label.
  void notes(int program, const std::string& text);
  void spectrum(int program, const std::vector<double>& picture);
  void envelope(int program, const std::vector<double>& levels);

  // Writes the PNG to a new file that takes path's name once it is whole.
  bool save(const std::string& path, std::string& error);

 private:
  // A thin line where the key is let go.
  void releaseMark(int program, int top, int height);

  int rows_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};
