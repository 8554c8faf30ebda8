// Our own declarations of the CLAP preset discovery factory: the providers a host's indexer
// creates, the locations they declare and the receiver they describe each preset to.
#pragma once

#include <cstdint>

#include "clap/entry.h"

extern "C" {

constexpr char kClapPresetDiscoveryFactoryId[] = "clap.preset-discovery-factory/2";
constexpr char kClapPresetDiscoveryFactoryIdCompat[] = "clap.preset-discovery-factory/draft-2";

enum : uint32_t {
  kClapPresetLocationFile = 0,
  kClapPresetLocationPlugin = 1,  // the presets live in the module; the location is null
};

enum : uint32_t {
  kClapPresetIsFactoryContent = 1u << 0,
  kClapPresetIsUserContent = 1u << 1,
  kClapPresetIsDemoContent = 1u << 2,
  kClapPresetIsFavorite = 1u << 3,
};

using clap_timestamp = uint64_t;

struct clap_universal_plugin_id_t {
  const char* abi;  // "clap"
  const char* id;
};

struct clap_preset_discovery_metadata_receiver_t {
  void* receiver_data;
  void(CLAP_CALL* on_error)(const clap_preset_discovery_metadata_receiver_t* receiver,
                            int32_t os_error, const char* error_message);
  bool(CLAP_CALL* begin_preset)(const clap_preset_discovery_metadata_receiver_t* receiver,
                                const char* name, const char* load_key);
  void(CLAP_CALL* add_plugin_id)(const clap_preset_discovery_metadata_receiver_t* receiver,
                                 const clap_universal_plugin_id_t* plugin_id);
  void(CLAP_CALL* set_soundpack_id)(const clap_preset_discovery_metadata_receiver_t* receiver,
                                    const char* soundpack_id);
  void(CLAP_CALL* set_flags)(const clap_preset_discovery_metadata_receiver_t* receiver,
                             uint32_t flags);
  void(CLAP_CALL* add_creator)(const clap_preset_discovery_metadata_receiver_t* receiver,
                               const char* creator);
  void(CLAP_CALL* set_description)(const clap_preset_discovery_metadata_receiver_t* receiver,
                                   const char* description);
  void(CLAP_CALL* set_timestamps)(const clap_preset_discovery_metadata_receiver_t* receiver,
                                  clap_timestamp creation_time, clap_timestamp modification_time);
  void(CLAP_CALL* add_feature)(const clap_preset_discovery_metadata_receiver_t* receiver,
                               const char* feature);
  void(CLAP_CALL* add_extra_info)(const clap_preset_discovery_metadata_receiver_t* receiver,
                                  const char* key, const char* value);
};

struct clap_preset_discovery_filetype_t {
  const char* name;
  const char* description;
  const char* file_extension;
};

struct clap_preset_discovery_location_t {
  uint32_t flags;
  const char* name;
  uint32_t kind;
  const char* location;
};

struct clap_preset_discovery_soundpack_t;

struct clap_preset_discovery_provider_descriptor_t {
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
};

struct clap_preset_discovery_provider_t {
  const clap_preset_discovery_provider_descriptor_t* desc;
  void* provider_data;
  bool(CLAP_CALL* init)(const clap_preset_discovery_provider_t* provider);
  void(CLAP_CALL* destroy)(const clap_preset_discovery_provider_t* provider);
  bool(CLAP_CALL* get_metadata)(const clap_preset_discovery_provider_t* provider,
                                uint32_t location_kind, const char* location,
                                const clap_preset_discovery_metadata_receiver_t* receiver);
  const void*(CLAP_CALL* get_extension)(const clap_preset_discovery_provider_t* provider,
                                        const char* extension_id);
};

struct clap_preset_discovery_indexer_t {
  clap_version_t clap_version;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexer_data;
  bool(CLAP_CALL* declare_filetype)(const clap_preset_discovery_indexer_t* indexer,
                                    const clap_preset_discovery_filetype_t* filetype);
  bool(CLAP_CALL* declare_location)(const clap_preset_discovery_indexer_t* indexer,
                                    const clap_preset_discovery_location_t* location);
  bool(CLAP_CALL* declare_soundpack)(const clap_preset_discovery_indexer_t* indexer,
                                     const clap_preset_discovery_soundpack_t* soundpack);
  const void*(CLAP_CALL* get_extension)(const clap_preset_discovery_indexer_t* indexer,
                                        const char* extension_id);
};

struct clap_preset_discovery_factory_t {
  uint32_t(CLAP_CALL* count)(const clap_preset_discovery_factory_t* factory);
  const clap_preset_discovery_provider_descriptor_t*(CLAP_CALL* get_descriptor)(
      const clap_preset_discovery_factory_t* factory, uint32_t index);
  const clap_preset_discovery_provider_t*(CLAP_CALL* create)(
      const clap_preset_discovery_factory_t* factory,
      const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
};

}  // extern "C"
