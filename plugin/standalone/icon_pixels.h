// The program's icon as a window takes it: the picture of build/kestrune.png, written beside it
// as the build runs (icon.cpp), kIconSize pixels square, 0xAARRGGBB row by row from the top.
#pragma once

#include <cstdint>

constexpr int kIconSize = 128;

extern const uint32_t kIconPixels[kIconSize * kIconSize];
