// The built LV2 bundle, loaded once per test program through the lilv host, and what the tests
// read of an instance's state: its properties as the plug-in stores them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/patch_record.h"
#include "plugin/lv2/lv2_ports.h"
#include "tools/lv2_host/lv2_host.h"

inline Lv2World& lv2World() {
  static Lv2World world(KESTRUNE_LV2_BUNDLE, kLv2PluginUri);
  return world;
}

// One stored property: its type's URI and its bytes.
struct StoredProperty {
  std::string type;
  std::vector<uint8_t> bytes;
};
using StoredState = std::map<std::string, StoredProperty>;

// The plug-in's state, through its own state interface.
inline StoredState storedState(Lv2Instance& instance) {
  StoredState state;
  struct Context {
    StoredState* state;
    UridTable* urids;
  } context{&state, &lv2World().urids()};
  auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                  uint32_t type, uint32_t /*flags*/) -> LV2_State_Status {
    auto* c = static_cast<Context*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(value);
    (*c->state)[c->urids->unmap(key)] = {c->urids->unmap(type), {bytes, bytes + size}};
    return LV2_STATE_SUCCESS;
  };
  instance.stateInterface()->save(instance.handle(), store, &context, 0, instance.features());
  return state;
}

// Hands the plug-in's restore exactly these properties; answers its status.
inline LV2_State_Status restoreStored(Lv2Instance& instance, const StoredState& state) {
  struct Context {
    const StoredState* state;
    UridTable* urids;
  } context{&state, &lv2World().urids()};
  auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                     uint32_t* flags) -> const void* {
    auto* c = static_cast<Context*>(handle);
    const auto found = c->state->find(c->urids->unmap(key));
    if (found == c->state->end()) return nullptr;
    *size = found->second.bytes.size();
    *type = c->urids->map(found->second.type.c_str());
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.bytes.data();
  };
  return instance.stateInterface()->restore(instance.handle(), retrieve, &context, 0,
                                            instance.features());
}

// The patch record of a stored state, zeroed when it holds none of the right size.
inline PatchRecord recordOf(const StoredState& state) {
  PatchRecord record{};
  const auto found = state.find(kLv2PatchKey);
  if (found != state.end() && found->second.bytes.size() == sizeof record)
    std::memcpy(&record, found->second.bytes.data(), sizeof record);
  return record;
}

inline int32_t programOf(const StoredState& state) {
  const auto found = state.find(kLv2ProgramKey);
  int32_t program = -1;
  if (found != state.end() && found->second.bytes.size() == sizeof program)
    std::memcpy(&program, found->second.bytes.data(), sizeof program);
  return program;
}

inline bool sameRecord(const PatchRecord& a, const PatchRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class Lv2Test : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lv2World().ok()) << "no plug-in in " KESTRUNE_LV2_BUNDLE; }
};
