// A progress bar on the terminal, redrawn in place on standard error, and nothing at all when
// standard error is not a terminal (a log file or a pipe gets no control characters).
#pragma once

#include <cstdint>
#include <string>

class ProgressBar {
 public:
  ProgressBar(std::string label, int64_t total);
  ~ProgressBar() { clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void update(int64_t done);
  // Removes the bar, so that the next line starts on a clean line.
  void clear();

 private:
  std::string label_;
  int64_t total_;
  bool enabled_;
  bool shown_ = false;
  int lastPercent_ = -1;
};
