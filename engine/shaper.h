// The arctangent waveshaper at the end of the effects chain.
#pragma once

#include <cmath>

constexpr int kShaperLength = 512;
constexpr int kShaperStartLength = 256;  // the length recorded before the table is built

// table[i] = atanf(i / 256.0f) * 0.9032210f for i = 0 .. length-1.
void buildShaperTable(float* table, int length);

// Shapes count samples in place through the table (odd-symmetric, straight continuation past
// the table's end).
void shapeBlock(const float* table, int length, float drive, float* buffer, int count);

// shapeBlock's step for one sample, for a renderer that runs the effects chain per sample.
// Only for a table of at least two entries.
class ShaperRun {
 public:
  ShaperRun(const float* table, int length, float drive)
      : table_(table),
        drive_(drive),
        lengthF_(float(length)),
        lastIndex_(float(length - 1)),
        last_(table[length - 1]),
        lastStep_(table[length - 1] - table[length - 2]) {}

  float step(float x) const {
    const float u = std::fabs(x * drive_) * kInputScale * lengthF_;
    float y;
    // Compared as floats, so that no input too large for an int is ever converted to one.
    if (u < lastIndex_ - 1.0f) {
      const int i = int(u);
      y = table_[i] + (table_[i + 1] - table_[i]) * (u - float(i));
    } else if (std::isfinite(u)) {
      y = last_ + lastStep_ * (u - lastIndex_);  // straight on with the slope of the last step
    } else {
      return 0.0f;  // an input that is not a number (or overflows the drive) is silenced
    }
    return x >= 0.0f ? y : -y;
  }

 private:
  static constexpr float kInputScale = 0.15f;  // of the table length per unit of input

  const float* table_;
  float drive_, lengthF_, lastIndex_, last_, lastStep_;
};
