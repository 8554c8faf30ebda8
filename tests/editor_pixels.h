// The editor's picture as the window-system tests read it back from a real window: 544 by 316
// pixels of 0x00BBGGRR, row by row, and what the tests look for in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kEditorWidth = 544;
constexpr int kEditorHeight = 316;
constexpr uint32_t kEditorLine = 0x555555;
constexpr uint32_t kEditorBackground = 0x888888;

inline uint32_t pixelAt(const std::vector<uint32_t>& pixels, int x, int y) {
  return pixels[size_t(y) * kEditorWidth + size_t(x)];
}

// The whole editor has reached the screen: its border at both corners (the copy goes top to
// bottom) and the background between the controls.
inline bool showsEditor(const std::vector<uint32_t>& pixels) {
  return pixels.size() == size_t(kEditorWidth) * kEditorHeight &&
         pixelAt(pixels, 0, 0) == kEditorLine &&
         pixelAt(pixels, kEditorWidth - 1, kEditorHeight - 1) == kEditorLine &&
         pixelAt(pixels, 300, 105) == kEditorBackground;
}

// Where two pictures differ: inside the box from (left, top) to (right, bottom), edges included,
// and outside it.
struct PixelDifferences {
  int inside = 0;
  int outside = 0;
};

inline PixelDifferences differencesAround(const std::vector<uint32_t>& a,
                                          const std::vector<uint32_t>& b, int left, int top,
                                          int right, int bottom) {
  PixelDifferences found;
  for (int y = 0; y < kEditorHeight; ++y) {
    for (int x = 0; x < kEditorWidth; ++x) {
      if (pixelAt(a, x, y) == pixelAt(b, x, y)) continue;
      const bool inside = x >= left && x <= right && y >= top && y <= bottom;
      ++(inside ? found.inside : found.outside);
    }
  }
  return found;
}

// The differences from a to b inside knob 0, which spans (4, 24) to (60, 80), and outside it.
inline PixelDifferences knob0Differences(const std::vector<uint32_t>& a,
                                         const std::vector<uint32_t>& b) {
  return differencesAround(a, b, 4, 24, 60, 80);
}
