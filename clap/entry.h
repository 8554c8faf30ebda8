// Our own declarations of the CLAP binary interface's core: the version, the module's entry
// record, the plug-in factory and descriptor, and the host and plug-in records. Written from the
// published standard; layouts must match what hosts compiled elsewhere expect.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

extern "C" {

using clap_id = uint32_t;
constexpr clap_id kClapInvalidId = UINT32_MAX;

// The size of the fixed text fields the interface hands over.
constexpr uint32_t kClapNameSize = 256;
constexpr uint32_t kClapPathSize = 1024;

struct clap_version_t {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
// The version this module is written against; hosts of any 1.x load it.
constexpr clap_version_t kClapVersion = {1, 2, 2};

constexpr bool clapVersionIsCompatible(const clap_version_t& v) {
  return v.major >= 1;
}

struct clap_plugin_descriptor_t {
  clap_version_t clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated
};

struct clap_host_t {
  clap_version_t clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void*(CLAP_CALL* get_extension)(const clap_host_t* host, const char* extension_id);
  void(CLAP_CALL* request_restart)(const clap_host_t* host);
  void(CLAP_CALL* request_process)(const clap_host_t* host);
  void(CLAP_CALL* request_callback)(const clap_host_t* host);
};

struct clap_process_t;

enum : int32_t {
  kClapProcessError = 0,
  kClapProcessContinue = 1,
  kClapProcessContinueIfNotQuiet = 2,
  kClapProcessTail = 3,
  kClapProcessSleep = 4,
};
using clap_process_status = int32_t;

struct clap_plugin_t {
  const clap_plugin_descriptor_t* desc;
  void* plugin_data;
  bool(CLAP_CALL* init)(const clap_plugin_t* plugin);
  void(CLAP_CALL* destroy)(const clap_plugin_t* plugin);
  bool(CLAP_CALL* activate)(const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames,
                            uint32_t max_frames);
  void(CLAP_CALL* deactivate)(const clap_plugin_t* plugin);
  bool(CLAP_CALL* start_processing)(const clap_plugin_t* plugin);
  void(CLAP_CALL* stop_processing)(const clap_plugin_t* plugin);
  void(CLAP_CALL* reset)(const clap_plugin_t* plugin);
  clap_process_status(CLAP_CALL* process)(const clap_plugin_t* plugin,
                                          const clap_process_t* process);
  const void*(CLAP_CALL* get_extension)(const clap_plugin_t* plugin, const char* id);
  void(CLAP_CALL* on_main_thread)(const clap_plugin_t* plugin);
};

constexpr char kClapPluginFactoryId[] = "clap.plugin-factory";

struct clap_plugin_factory_t {
  uint32_t(CLAP_CALL* get_plugin_count)(const clap_plugin_factory_t* factory);
  const clap_plugin_descriptor_t*(CLAP_CALL* get_plugin_descriptor)(
      const clap_plugin_factory_t* factory, uint32_t index);
  const clap_plugin_t*(CLAP_CALL* create_plugin)(const clap_plugin_factory_t* factory,
                                                 const clap_host_t* host, const char* plugin_id);
};

struct clap_plugin_entry_t {
  clap_version_t clap_version;
  bool(CLAP_CALL* init)(const char* plugin_path);
  void(CLAP_CALL* deinit)();
  const void*(CLAP_CALL* get_factory)(const char* factory_id);
};

}  // extern "C"

// Feature words of the descriptor.
constexpr char kClapFeatureInstrument[] = "instrument";
constexpr char kClapFeatureSynthesizer[] = "synthesizer";
constexpr char kClapFeatureStereo[] = "stereo";
