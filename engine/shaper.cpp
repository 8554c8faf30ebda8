// The arctangent waveshaper: building its table (at start-up) and shaping a block through it
// (audio thread: no allocation, no locks).
#include "engine/shaper.h"

#include <cmath>

namespace {

constexpr float kTableScale = 256.0f;  // table entries per unit of the arctangent's argument
constexpr float kInverseAtanTwo = 0.9032210f;  // 1 / atan(2) in single precision: 1 at entry 512
constexpr float kInputScale = 0.15f;           // of the table length per unit of input

}  // namespace

void buildShaperTable(float* table, int length) {
  if (table == nullptr) return;
  for (int i = 0; i < length; ++i)
    table[i] = std::atan(float(i) / kTableScale) * kInverseAtanTwo;
}

void shapeBlock(const float* table, int length, float drive, float* buffer, int count) {
  if (table == nullptr || buffer == nullptr || length < 2 || count <= 0) return;
  const float lengthF = float(length);
  const float lastIndex = float(length - 1);
  const float last = table[length - 1];
  const float lastStep = last - table[length - 2];
  for (int j = 0; j < count; ++j) {
    const float x = buffer[j];
    const float u = std::fabs(x * drive) * kInputScale * lengthF;
    float y;
    // Compared as floats, so that no input too large for an int is ever converted to one.
    if (u < lastIndex - 1.0f) {
      const int i = int(u);
      y = table[i] + (table[i + 1] - table[i]) * (u - float(i));
    } else if (std::isfinite(u)) {
      y = last + lastStep * (u - lastIndex);  // straight on with the slope of the last step
    } else {
      buffer[j] = 0.0f;  // an input that is not a number (or overflows the drive) is silenced
      continue;
    }
    buffer[j] = x >= 0.0f ? y : -y;
  }
}
