// The bank's programs as presets a host's indexer finds without creating the plug-in: every named
// one, the keep slot with the sound it holds at start among them, each keyed by its number.
#include "plugin/clap/presets.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/synth_engine.h"
#include "plugin/bounded_text.h"
#include "plugin/clap/qor_clap.h"

namespace {

// Answers a host's preset scan straight from kBuiltinBank. The factory makes a Provider for the
// one id it knows. The provider's init declares a single location inside the plug-in, and its
// metadata call for that location walks the bank and reports the named programs. The key reported
// there is the text that qorClap::loadPreset later parses back into a program number.
const char kProviderId[] = "com.qorvane.kestrune.programs";
const char kProviderName[] = "Kestrune programs";
const char kLocationName[] = "Kestrune built-in programs";
const char kPluginAbi[] = "clap";

const clap_preset_discovery_provider_descriptor_t kProviderDescriptor = {kClapVersion, kProviderId,
                                                                         kProviderName, "Qorvane"};

// The record's provider_data points back at this object, which is how the callbacks get from the
// host's pointer to the indexer. The indexer is borrowed: destroying the provider leaves it alone.
struct Provider {
  clap_preset_discovery_provider_t record;
  const clap_preset_discovery_indexer_t* indexer;
};

Provider& providerOf(const clap_preset_discovery_provider_t* provider) {
  return *static_cast<Provider*>(provider->provider_data);
}

bool CLAP_CALL providerInit(const clap_preset_discovery_provider_t* provider) {
  const clap_preset_discovery_indexer_t* indexer = providerOf(provider).indexer;
  if (indexer->declare_location == nullptr) return false;
  // The path is null because the presets lie in the module, not on disk; providerMetadata accepts
  // only this kind with a null path.
  const clap_preset_discovery_location_t location = {kClapPresetIsFactoryContent, kLocationName,
                                                     kClapPresetLocationPlugin, nullptr};
  return indexer->declare_location(indexer, &location);
}

// Frees the record along with the object around it, so the host's pointer is dead afterwards.
void CLAP_CALL providerDestroy(const clap_preset_discovery_provider_t* provider) {
  delete &providerOf(provider);
}

bool CLAP_CALL providerMetadata(const clap_preset_discovery_provider_t* /*provider*/, uint32_t kind,
                                const char* location,
                                const clap_preset_discovery_metadata_receiver_t* receiver) {
  if (kind != kClapPresetLocationPlugin || location != nullptr || receiver == nullptr ||
      receiver->begin_preset == nullptr)
    return false;
  const clap_universal_plugin_id_t plugin = {kPluginAbi, kKestruneClapDescriptor.id};
  for (int32_t program = 0; program < kProgramCount; ++program) {
    char name[kPatchNameBytes + 1];
    copyBounded(name, kBuiltinBank[program].patchName, kPatchNameBytes);
    // An unnamed slot is skipped without closing the gap: if slot 3 has no name, slot 4 still gets
    // the key "4", so a key stays the bank index.
    if (name[0] == '\0') continue;
    char key[8];
    std::snprintf(key, sizeof key, "%d", int(program));
    // Comes before the two calls below, which add details to the preset just begun. A refusal ends
    // the walk, yet the result is still true.
    if (!receiver->begin_preset(receiver, name, key)) break;
    if (receiver->add_plugin_id != nullptr) receiver->add_plugin_id(receiver, &plugin);
    if (receiver->set_flags != nullptr) receiver->set_flags(receiver, kClapPresetIsFactoryContent);
  }
  return true;
}

const void* CLAP_CALL providerExtension(const clap_preset_discovery_provider_t* /*provider*/,
                                        const char* /*id*/) {
  return nullptr;
}

uint32_t CLAP_CALL providerCount(const clap_preset_discovery_factory_t* /*factory*/) {
  return 1;
}

const clap_preset_discovery_provider_descriptor_t* CLAP_CALL
providerDescriptor(const clap_preset_discovery_factory_t* /*factory*/, uint32_t index) {
  return index == 0 ? &kProviderDescriptor : nullptr;
}

const clap_preset_discovery_provider_t* CLAP_CALL
createProvider(const clap_preset_discovery_factory_t* /*factory*/,
               const clap_preset_discovery_indexer_t* indexer, const char* id) {
  if (indexer == nullptr || id == nullptr || std::strcmp(id, kProviderId) != 0) return nullptr;
  Provider* provider = new (std::nothrow) Provider{};
  if (provider == nullptr) return nullptr;
  provider->record = {&kProviderDescriptor, provider,          &providerInit,
                      &providerDestroy,     &providerMetadata, &providerExtension};
  provider->indexer = indexer;
  return &provider->record;
}

}  // namespace

const clap_preset_discovery_factory_t kPresetDiscoveryFactory = {
    &providerCount, &providerDescriptor, &createProvider};
