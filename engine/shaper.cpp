// The arctangent waveshaper: building its table (at start-up) and shaping a block through it
// (audio thread: no allocation, no locks).
#include "engine/shaper.h"

#include <cmath>

#include "engine/portable_math.h"

namespace {

constexpr float kTableScale = 256.0f;  // table entries per unit of the arctangent's argument
constexpr float kInverseAtanTwo = 0.9032210f;  // 1 / atan(2) in single precision: 1 at entry 512

}  // namespace

void buildShaperTable(float* table, int length) {
  if (table == nullptr) return;
  for (int i = 0; i < length; ++i)
    table[i] = portableAtan(float(i) / kTableScale) * kInverseAtanTwo;
}

void shapeBlock(const float* table, int length, float drive, float* buffer, int count) {
  if (table == nullptr || buffer == nullptr || length < 2 || count <= 0) return;
  const ShaperRun shaper(table, length, drive);
  for (int j = 0; j < count; ++j)
    buffer[j] = shaper.step(buffer[j]);
}
