// Drawing the bar: a label, a row of marks and the percentage, rewritten only when the
// percentage changes.
#include "tools/render/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int kBarWidth = 40;
constexpr int kPercent = 100;

}  // namespace

ProgressBar::ProgressBar(std::string label, int64_t total)
    : label_(std::move(label)), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {}

void ProgressBar::update(int64_t done) {
  if (!enabled_ || total_ <= 0) return;
  const int percent = static_cast<int>(std::min(done, total_) * kPercent / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  const int marks = percent * kBarWidth / kPercent;
  std::string bar(static_cast<size_t>(marks), '#');
  bar.append(static_cast<size_t>(kBarWidth - marks), '.');
  std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), percent);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressBar::clear() {
  if (!shown_) return;
  // Carriage return, then erase to the end of the line.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
  lastPercent_ = -1;
}
