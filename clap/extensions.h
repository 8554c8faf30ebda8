// Our own declarations of the CLAP extensions the instrument offers or asks its host for: ports,
// parameters, state, the editor, timers and preset loading.
#pragma once

#include <cstdint>

#include "clap/entry.h"
#include "clap/events.h"

extern "C" {

// Ports.
constexpr char kClapExtAudioPorts[] = "clap.audio-ports";
constexpr char kClapExtNotePorts[] = "clap.note-ports";
constexpr char kClapPortStereo[] = "stereo";
constexpr uint32_t kClapAudioPortIsMain = 1u << 0;

struct clap_audio_port_info_t {
  clap_id id;
  char name[kClapNameSize];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  clap_id in_place_pair;
};

struct clap_plugin_audio_ports_t {
  uint32_t(CLAP_CALL* count)(const clap_plugin_t* plugin, bool is_input);
  bool(CLAP_CALL* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                       clap_audio_port_info_t* info);
};

enum : uint32_t {
  kClapNoteDialectClap = 1u << 0,
  kClapNoteDialectMidi = 1u << 1,
  kClapNoteDialectMidiMpe = 1u << 2,
  kClapNoteDialectMidi2 = 1u << 3,
};

struct clap_note_port_info_t {
  clap_id id;
  uint32_t supported_dialects;
  uint32_t preferred_dialect;
  char name[kClapNameSize];
};

struct clap_plugin_note_ports_t {
  uint32_t(CLAP_CALL* count)(const clap_plugin_t* plugin, bool is_input);
  bool(CLAP_CALL* get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                       clap_note_port_info_t* info);
};

// Parameters.
constexpr char kClapExtParams[] = "clap.params";

enum : uint32_t {
  kClapParamIsStepped = 1u << 0,
  kClapParamIsPeriodic = 1u << 1,
  kClapParamIsHidden = 1u << 2,
  kClapParamIsReadonly = 1u << 3,
  kClapParamIsBypass = 1u << 4,
  kClapParamIsAutomatable = 1u << 5,
  kClapParamIsEnum = 1u << 16,
};

struct clap_param_info_t {
  clap_id id;
  uint32_t flags;
  void* cookie;
  char name[kClapNameSize];
  char module[kClapPathSize];
  double min_value;
  double max_value;
  double default_value;
};

struct clap_plugin_params_t {
  uint32_t(CLAP_CALL* count)(const clap_plugin_t* plugin);
  bool(CLAP_CALL* get_info)(const clap_plugin_t* plugin, uint32_t param_index,
                            clap_param_info_t* param_info);
  bool(CLAP_CALL* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
  bool(CLAP_CALL* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value,
                                 char* out_buffer, uint32_t out_buffer_capacity);
  bool(CLAP_CALL* text_to_value)(const clap_plugin_t* plugin, clap_id param_id,
                                 const char* param_value_text, double* out_value);
  void(CLAP_CALL* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                         const clap_output_events_t* out);
};

enum : uint32_t {
  kClapParamRescanValues = 1u << 0,
  kClapParamRescanText = 1u << 1,
  kClapParamRescanInfo = 1u << 2,
  kClapParamRescanAll = 1u << 3,
};

struct clap_host_params_t {
  void(CLAP_CALL* rescan)(const clap_host_t* host, uint32_t flags);
  void(CLAP_CALL* clear)(const clap_host_t* host, clap_id param_id, uint32_t flags);
  void(CLAP_CALL* request_flush)(const clap_host_t* host);
};

// State.
constexpr char kClapExtState[] = "clap.state";

struct clap_ostream_t {
  void* ctx;
  // Answers the bytes written, or -1 on error.
  int64_t(CLAP_CALL* write)(const clap_ostream_t* stream, const void* buffer, uint64_t size);
};

struct clap_istream_t {
  void* ctx;
  // Answers the bytes read, 0 at the end, or -1 on error.
  int64_t(CLAP_CALL* read)(const clap_istream_t* stream, void* buffer, uint64_t size);
};

struct clap_plugin_state_t {
  bool(CLAP_CALL* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
  bool(CLAP_CALL* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};

struct clap_host_state_t {
  void(CLAP_CALL* mark_dirty)(const clap_host_t* host);
};

// The editor.
constexpr char kClapExtGui[] = "clap.gui";
constexpr char kClapWindowApiX11[] = "x11";
constexpr char kClapWindowApiWin32[] = "win32";

struct clap_window_t {
  const char* api;
  union {
    void* cocoa;
    unsigned long x11;
    void* win32;
    void* ptr;
  };
};

struct clap_gui_resize_hints_t {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

struct clap_plugin_gui_t {
  bool(CLAP_CALL* is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
  bool(CLAP_CALL* get_preferred_api)(const clap_plugin_t* plugin, const char** api,
                                     bool* is_floating);
  bool(CLAP_CALL* create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
  void(CLAP_CALL* destroy)(const clap_plugin_t* plugin);
  bool(CLAP_CALL* set_scale)(const clap_plugin_t* plugin, double scale);
  bool(CLAP_CALL* get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_CALL* can_resize)(const clap_plugin_t* plugin);
  bool(CLAP_CALL* get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
  bool(CLAP_CALL* adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_CALL* set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
  bool(CLAP_CALL* set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
  bool(CLAP_CALL* set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
  void(CLAP_CALL* suggest_title)(const clap_plugin_t* plugin, const char* title);
  bool(CLAP_CALL* show)(const clap_plugin_t* plugin);
  bool(CLAP_CALL* hide)(const clap_plugin_t* plugin);
};

// Timers the host runs on its main thread.
constexpr char kClapExtTimerSupport[] = "clap.timer-support";

struct clap_plugin_timer_support_t {
  void(CLAP_CALL* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
};

struct clap_host_timer_support_t {
  bool(CLAP_CALL* register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
  bool(CLAP_CALL* unregister_timer)(const clap_host_t* host, clap_id timer_id);
};

// Loading a preset the discovery factory listed.
constexpr char kClapExtPresetLoad[] = "clap.preset-load/2";
constexpr char kClapExtPresetLoadCompat[] = "clap.preset-load.draft/2";

struct clap_plugin_preset_load_t {
  bool(CLAP_CALL* from_location)(const clap_plugin_t* plugin, uint32_t location_kind,
                                 const char* location, const char* load_key);
};

}  // extern "C"
