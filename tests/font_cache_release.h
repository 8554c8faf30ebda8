// Cairo and fontconfig keep their font caches for the life of the process, which the leak checker
// would report at exit. A test program that draws text drops them once its last test has drawn.
// Fontconfig is reached through cairo, so it is looked up rather than linked.
#pragma once

#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

inline void releaseFontCaches() {
  cairo_debug_reset_static_data();
  if (auto* finish = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "FcFini"))) finish();
}

// Registered once per test program: ::testing::AddGlobalTestEnvironment(new FontCacheRelease).
class FontCacheRelease : public ::testing::Environment {
 public:
  void TearDown() override { releaseFontCaches(); }
};
