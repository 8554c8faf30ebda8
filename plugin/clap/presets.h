// The preset discovery factory: one provider that lists the bank's named programs as presets
// inside the module, each loaded by its program number through the preset-load extension.
#pragma once

#include "clap/preset_discovery.h"

extern const clap_preset_discovery_factory_t kPresetDiscoveryFactory;
