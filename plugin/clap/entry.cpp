// The CLAP module's only way in: the entry record, with the plug-in factory and its one
// descriptor, and the preset discovery factory (presets.cpp).
#include "clap/entry.h"

#include <cstring>
#include <new>
#include <string_view>

#include "clap/preset_discovery.h"
#include "plugin/clap/presets.h"
#include "plugin/clap/qor_clap.h"
#include "plugin/editor_link.h"

namespace {

// Hands a host the tables through which it reaches the instrument. The host finds clap_entry,
// calls entryFactory with an id, and gets the plug-in factory or the preset one as an untyped
// pointer. From the plug-in factory it reads the single descriptor and passes that descriptor's id
// to createPlugin, which builds an instance. The tables are constant and hold nothing per
// instance.
const char* const kFeatures[] = {kClapFeatureInstrument, kClapFeatureSynthesizer,
                                 kClapFeatureStereo, nullptr};

uint32_t CLAP_CALL pluginCount(const clap_plugin_factory_t* /*factory*/) {
  return 1;
}

const clap_plugin_descriptor_t* CLAP_CALL pluginDescriptor(const clap_plugin_factory_t* /*factory*/,
                                                           uint32_t index) {
  return index == 0 ? &kKestruneClapDescriptor : nullptr;
}

const clap_plugin_t* CLAP_CALL createPlugin(const clap_plugin_factory_t* /*factory*/,
                                            const clap_host_t* host, const char* id) noexcept {
  if (host == nullptr || id == nullptr || !clapVersionIsCompatible(host->clap_version) ||
      std::strcmp(id, kKestruneClapDescriptor.id) != 0)
    return nullptr;
  // The nothrow form covers only a failed allocation of the object itself. A constructor that
  // throws is caught here, since an exception leaving this noexcept function would end the
  // process.
  try {
    qorClap* plugin = new (std::nothrow) qorClap(host, &createLinkedEditor);
    // The object lives until the host calls the destroy of the record returned here, which deletes
    // it.
    return plugin != nullptr ? plugin->record() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

const clap_plugin_factory_t kPluginFactory = {&pluginCount, &pluginDescriptor, &createPlugin};

bool CLAP_CALL entryInit(const char* /*path*/) {
  return true;
}

void CLAP_CALL entryDeinit() {}

const void* CLAP_CALL entryFactory(const char* id) {
  if (id == nullptr) return nullptr;
  const std::string_view name = id;
  if (name == kClapPluginFactoryId) return &kPluginFactory;
  if (name == kClapPresetDiscoveryFactoryId || name == kClapPresetDiscoveryFactoryIdCompat)
    return &kPresetDiscoveryFactory;
  return nullptr;
}

}  // namespace

// Kept outside the unnamed namespace because presets.cpp and qor_clap.cpp refer to it too.
const clap_plugin_descriptor_t kKestruneClapDescriptor = {kClapVersion,
                                                          "com.qorvane.kestrune",
                                                          "Kestrune",
                                                          "Qorvane",
                                                          "",
                                                          "",
                                                          "",
                                                          KESTRUNE_VERSION,
                                                          "A 16-voice wavetable synthesizer",
                                                          kFeatures};

extern "C" __attribute__((visibility("default")))
const clap_plugin_entry_t clap_entry = {kClapVersion, &entryInit, &entryDeinit, &entryFactory};
