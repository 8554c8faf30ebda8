// The built CLAP module, loaded once per test program, and what a CLAP host checks of the editor
// on every window system: which editors it offers and the news a dragged knob gives the host.
// Each window system's test drives the editor its own way and checks the rest through these.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/clap_host/clap_host.h"

inline const ClapModule& clapModule() {
  static const ClapModule module(KESTRUNE_CLAP_MODULE);
  return module;
}

inline bool heard(const std::vector<ClapParameterNews>& news, uint16_t type, clap_id id) {
  for (const ClapParameterNews& n : news)
    if (n.type == type && n.id == id) return true;
  return false;
}

// Only an editor embedded in a window of api is offered, and at one fixed size; other is another
// window system's api, refused like one of no platform we build for.
inline void expectOnlyEmbeddedEditor(ClapInstance& plugin, const char* api, const char* other) {
  const auto* gui = plugin.extension<clap_plugin_gui_t>(kClapExtGui);
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(gui->is_api_supported(plugin.plugin(), api, false));
  EXPECT_FALSE(gui->is_api_supported(plugin.plugin(), api, true));
  EXPECT_FALSE(gui->is_api_supported(plugin.plugin(), other, false));
  EXPECT_FALSE(gui->is_api_supported(plugin.plugin(), "cocoa", false));
  EXPECT_FALSE(gui->create(plugin.plugin(), other, false));
  const char* preferred = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(plugin.plugin(), &preferred, &floating));
  EXPECT_STREQ(preferred, api);
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui->can_resize(plugin.plugin()));
  // Hosts that ask for the hints are answered: one fixed size.
  clap_gui_resize_hints_t hints;
  std::memset(&hints, 0xA5, sizeof hints);
  ASSERT_TRUE(gui->get_resize_hints(plugin.plugin(), &hints));
  EXPECT_FALSE(hints.can_resize_horizontally);
  EXPECT_FALSE(hints.can_resize_vertically);
  EXPECT_FALSE(hints.preserve_aspect_ratio);
}

// What the host heard of one drag of parameter id: a gesture around the values, the last value
// told being the one the host reads, in the parameter's own units.
inline void expectGestureWithValues(ClapInstance& plugin, clap_id id) {
  const std::vector<ClapParameterNews> news = plugin.news();
  ASSERT_GE(news.size(), 3u);
  EXPECT_EQ(news.front().type, kClapEventParamGestureBegin);
  EXPECT_EQ(news.front().id, id);
  EXPECT_EQ(news.back().type, kClapEventParamGestureEnd);
  EXPECT_EQ(news.back().id, id);
  for (size_t k = 1; k + 1 < news.size(); ++k) {
    EXPECT_EQ(news[k].type, kClapEventParamValue);
    EXPECT_EQ(news[k].id, id);
  }
  EXPECT_EQ(news[news.size() - 2].value, plugin.value(id));
}
