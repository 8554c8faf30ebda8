// Test programs that draw text drop the font caches once their last test has drawn, so the leak
// checker sees only what the code under test keeps.
#pragma once

#include <gtest/gtest.h>

#include "platform/cairo/cairo_canvas.h"

// Registered once per test program: ::testing::AddGlobalTestEnvironment(new FontCacheRelease).
class FontCacheRelease : public ::testing::Environment {
 public:
  void TearDown() override { releaseFontCaches(); }
};
