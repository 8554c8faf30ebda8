// The bundle's description as hosts read it through lilv: a release with its license and project,
// the UI's features and binary, the state's keys, integer ports given integers, the port groups
// and the stereo output, and the presets numbered in banks of one family each.
#include <gtest/gtest.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "engine/synth_engine.h"
#include "tests/lv2_fixture.h"

namespace {

constexpr const char* kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kRdfsComment = "http://www.w3.org/2000/01/rdf-schema#comment";
constexpr const char* kRdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
constexpr const char* kDoapLicense = "http://usefulinc.com/ns/doap#license";
constexpr const char* kDoapName = "http://usefulinc.com/ns/doap#name";
constexpr const char* kGpl3OrLater = "http://spdx.org/licenses/GPL-3.0-or-later";

// Reads the loaded world; every node it hands out is freed with it.
class Graph {
 public:
  Graph() : world_(lv2World().world()) {}
  ~Graph() {
    for (LilvNode* node : owned_)
      lilv_node_free(node);
  }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  const LilvNode* node(const std::string& uri) { return own(lilv_new_uri(world_, uri.c_str())); }
  // The one object of subject and predicate, or null.
  const LilvNode* get(const LilvNode* subject, const char* predicate) {
    return subject == nullptr ? nullptr
                              : own(lilv_world_get(world_, subject, node(predicate), nullptr));
  }
  std::string text(const LilvNode* subject, const char* predicate) {
    const LilvNode* object = get(subject, predicate);
    return object == nullptr ? "" : lilv_node_as_string(object);
  }
  bool has(const LilvNode* subject, const char* predicate, const std::string& object) {
    return subject != nullptr && lilv_world_ask(world_, subject, node(predicate), node(object));
  }
  // The one value of a port's property, or null.
  const LilvNode* port(uint32_t index, const char* predicate) {
    const LilvPlugin* plugin = lv2World().plugin();
    return own(
        lilv_port_get(plugin, lilv_plugin_get_port_by_index(plugin, index), node(predicate)));
  }

 private:
  const LilvNode* own(LilvNode* node) {
    if (node != nullptr) owned_.push_back(node);
    return node;
  }
  LilvWorld* world_;
  std::vector<LilvNode*> owned_;
};

using Lv2BundleTest = Lv2Test;

// A release hosts show: an even minor version above 0 and an even micro version (odd ones and
// minor 0 mark development versions), under the GPL 3 or later, with a project and a comment;
// the UI asks for what it relies on, in its own module.
TEST_F(Lv2BundleTest, TheReleaseAndItsUiAreDescribed) {
  Graph graph;
  const LilvPlugin* plugin = lv2World().plugin();
  const LilvNode* self = lilv_plugin_get_uri(plugin);
  const LilvNode* minor = graph.get(self, LV2_CORE__minorVersion);
  const LilvNode* micro = graph.get(self, LV2_CORE__microVersion);
  ASSERT_TRUE(minor != nullptr && lilv_node_is_int(minor));
  ASSERT_TRUE(micro != nullptr && lilv_node_is_int(micro));
  EXPECT_GT(lilv_node_as_int(minor), 0);
  EXPECT_EQ(lilv_node_as_int(minor) % 2, 0);
  EXPECT_EQ(lilv_node_as_int(micro) % 2, 0);
  EXPECT_TRUE(graph.has(self, kDoapLicense, kGpl3OrLater));
  EXPECT_FALSE(graph.text(self, kRdfsComment).empty());
  LilvNode* project = lilv_plugin_get_project(plugin);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(graph.text(project, kDoapName), kProductName);
  EXPECT_TRUE(graph.has(project, kDoapLicense, kGpl3OrLater));
  lilv_node_free(project);
  LilvNode* author = lilv_plugin_get_author_name(plugin);
  ASSERT_NE(author, nullptr);
  EXPECT_STREQ(lilv_node_as_string(author), kVendorName);
  lilv_node_free(author);

  const LilvNode* ui = graph.node(kLv2UiUri);
  for (const char* feature :
       {LV2_UI__parent, LV2_UI__idleInterface, "http://lv2plug.in/ns/ext/instance-access",
        "http://lv2plug.in/ns/ext/data-access"}) {
    EXPECT_TRUE(graph.has(ui, LV2_CORE__requiredFeature, feature)) << feature;
  }
  EXPECT_FALSE(graph.has(ui, LV2_CORE__optionalFeature, LV2_UI__resize));
  EXPECT_FALSE(graph.has(ui, LV2_CORE__requiredFeature, LV2_UI__resize));
  const LilvNode* binary = graph.get(ui, LV2_CORE__binary);
  ASSERT_NE(binary, nullptr);
  EXPECT_TRUE(lilv_node_equals(binary, graph.get(ui, LV2_UI__binary)));
  const std::string path = lilv_node_as_uri(binary);
  EXPECT_EQ(path.substr(path.rfind('/') + 1), kLv2UiBinary);
}

// Each key the plug-in stores is defined, with the type it is stored as.
TEST_F(Lv2BundleTest, TheStoredKeysAreDefined) {
  Graph graph;
  Lv2Instance lv2(lv2World(), 48000.0, 256);
  ASSERT_TRUE(lv2.ok());
  const StoredState state = storedState(lv2);
  ASSERT_EQ(state.size(), 3u);
  for (const auto& [key, stored] : state) {
    SCOPED_TRACE(key);
    const LilvNode* property = graph.node(key);
    EXPECT_TRUE(
        graph.has(property, kRdfType, "http://www.w3.org/1999/02/22-rdf-syntax-ns#Property"));
    EXPECT_FALSE(graph.text(property, kRdfsLabel).empty());
    EXPECT_FALSE(graph.text(property, kRdfsComment).empty());
    EXPECT_TRUE(graph.has(property, kRdfsRange, stored.type));
  }
}

// An integer port's default and scale points are integers, and each point's label is its own.
TEST_F(Lv2BundleTest, IntegerPortsAreGivenIntegers) {
  Graph graph;
  const LilvPlugin* plugin = lv2World().plugin();
  for (int32_t i = 0; i < kParameterCount; ++i) {
    SCOPED_TRACE(lv2Symbol(i));
    const LilvNode* value = graph.port(lv2ControlPort(i), LV2_CORE__default);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(lilv_node_is_int(value), parameterIsStepped(i));
    LilvScalePoints* points = lilv_port_get_scale_points(
        plugin, lilv_plugin_get_port_by_index(plugin, lv2ControlPort(i)));
    LILV_FOREACH(scale_points, p, points) {
      EXPECT_TRUE(lilv_node_is_int(lilv_scale_point_get_value(lilv_scale_points_get(points, p))));
    }
    lilv_scale_points_free(points);
  }
}

// The controls in the editor's groups, the chorus with the filters and the gain in none; every
// group has a name and a symbol no port or other group has. The two outputs are the left and right
// of the main stereo output.
TEST_F(Lv2BundleTest, PortsAreGrouped) {
  Graph graph;
  const LilvPlugin* plugin = lv2World().plugin();
  std::set<std::string> symbols;
  for (uint32_t p = 0; p < kLv2PortCount; ++p)
    symbols.insert(lilv_node_as_string(
        lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, p))));
  std::map<std::string, std::string> groupOf;  // the editor's group name to the port group's URI
  std::set<std::string> groups;
  for (int32_t i = 0; i < kParameterCount; ++i) {
    SCOPED_TRACE(lv2Symbol(i));
    const LilvNode* group = graph.port(lv2ControlPort(i), LV2_PORT_GROUPS__group);
    const ParameterGroup editorGroup = kParameters[i].group;
    if (editorGroup == GroupGain) {
      EXPECT_EQ(group, nullptr);
      continue;
    }
    ASSERT_NE(group, nullptr);
    const std::string uri = lilv_node_as_uri(group);
    const std::string name = editorGroup == GroupChorus ? kParameterGroupNames[GroupFilter]
                                                        : kParameterGroupNames[editorGroup];
    const auto [known, added] = groupOf.emplace(name, uri);
    EXPECT_EQ(known->second, uri);
    if (!added || !groups.insert(uri).second) continue;
    EXPECT_TRUE(graph.has(group, kRdfType, LV2_PORT_GROUPS__InputGroup));
    EXPECT_FALSE(graph.text(group, LV2_CORE__name).empty());
    EXPECT_TRUE(symbols.insert(graph.text(group, LV2_CORE__symbol)).second) << "symbol taken";
  }
  EXPECT_EQ(groups.size(), 5u);

  const LilvNode* output = graph.get(lilv_plugin_get_uri(plugin), LV2_PORT_GROUPS__mainOutput);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(graph.has(output, kRdfType, LV2_PORT_GROUPS__StereoGroup));
  EXPECT_TRUE(graph.has(output, kRdfType, LV2_PORT_GROUPS__OutputGroup));
  EXPECT_TRUE(symbols.insert(graph.text(output, LV2_CORE__symbol)).second) << "symbol taken";
  const struct {
    uint32_t port;
    const char* designation;
  } kChannels[] = {{Lv2PortLeft, LV2_PORT_GROUPS__left}, {Lv2PortRight, LV2_PORT_GROUPS__right}};
  for (const auto& channel : kChannels) {
    EXPECT_TRUE(lilv_node_equals(graph.port(channel.port, LV2_PORT_GROUPS__group), output));
    const LilvNode* designation = graph.port(channel.port, LV2_CORE__designation);
    ASSERT_NE(designation, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(designation), channel.designation);
  }
}

// "Pad 03" without its number: the family its programs share.
std::string familyOf(std::string name) {
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
    name.pop_back();
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  return name;
}

// Every preset is labelled with its program's number before its name, so that a host sorting
// by label lists the bank's order, and sits in one labelled bank; a bank holds whole families,
// one run of programs each.
TEST_F(Lv2BundleTest, PresetsAreNumberedInBanksByFamily) {
  Graph graph;
  std::map<int32_t, std::string> bankOf;
  std::vector<std::string> labels;
  for (const auto& [uri, label] : lv2World().presets()) {
    SCOPED_TRACE(uri);
    const int32_t program = std::stoi(uri.substr(std::strlen(kLv2PresetPrefix)));
    char expected[kPatchNameBytes + 8];
    std::snprintf(expected, sizeof expected, "%03d %.*s", int(program), kPatchNameBytes,
                  kBuiltinBank[program].patchName);
    EXPECT_EQ(label, expected);
    labels.push_back(label);
    const LilvNode* bank = graph.get(graph.node(uri), LV2_PRESETS__bank);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(graph.has(bank, kRdfType, LV2_PRESETS__Bank));
    EXPECT_FALSE(graph.text(bank, kRdfsLabel).empty());
    bankOf[program] = lilv_node_as_uri(bank);
  }
  // Sorted as text, the labels are in the programs' order.
  std::sort(labels.begin(), labels.end());
  auto program = bankOf.begin();
  for (const std::string& label : labels)
    EXPECT_EQ(std::stoi(label), (program++)->first) << label;

  std::map<std::string, std::string> bankOfFamily;
  std::vector<std::string> runs;  // the banks in the programs' order, one entry per run
  for (const auto& [number, bank] : bankOf) {
    const std::string family = familyOf(kBuiltinBank[number].patchName);
    EXPECT_EQ(bankOfFamily.emplace(family, bank).first->second, bank) << family;
    if (runs.empty() || runs.back() != bank) runs.push_back(bank);
  }
  EXPECT_EQ(std::set<std::string>(runs.begin(), runs.end()).size(), runs.size())
      << "a bank's programs are not one run";
  EXPECT_GT(runs.size(), 1u);
}

}  // namespace
