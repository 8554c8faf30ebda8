// A small CLAP host of our own: loads a module (dlopen, LoadLibrary on Windows), reaches it only
// through clap_entry, creates plug-ins through its factory and drives them as a workstation does:
// activation, blocks of events and audio, parameters, state streams, presets, the editor and its
// timers. The tests and tools share it, as they share the VST 2 host.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/extensions.h"
#include "clap/preset_discovery.h"
#include "tools/host/module_library.h"

// One loaded module, initialised through its entry record; deinitialised when it goes. It must
// outlive every ClapInstance created from it.
class ClapModule {
 public:
  explicit ClapModule(const std::string& path);
  ~ClapModule();
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  bool ok() const { return entry_ != nullptr; }
  const std::string& error() const { return error_; }
  const clap_plugin_entry_t* entry() const { return entry_; }
  const clap_plugin_factory_t* pluginFactory() const;
  const clap_preset_discovery_factory_t* presetFactory() const;

 private:
  ModuleLibrary library_;
  const clap_plugin_entry_t* entry_ = nullptr;
  std::string error_;
};

// The events of one block, in the order the host hands them over. Build it before the block; the
// block itself then reads it without allocating.
class ClapEventList {
 public:
  void noteOn(uint32_t time, int16_t key, double velocity, int16_t channel = 0);
  void noteOff(uint32_t time, int16_t key, double velocity = 0.0, int16_t channel = 0);
  void choke(uint32_t time, int16_t key, int16_t channel = 0);
  void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
  void param(uint32_t time, clap_id id, double value);
  void clear();
  size_t size() const { return offsets_.size(); }
  // Any raw event: the bytes are copied as given.
  void raw(const void* event, size_t bytes);
  const clap_input_events_t* list() const { return &list_; }

 private:
  void note(uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel);
  static uint32_t CLAP_CALL sizeOf(const clap_input_events_t* list);
  static const clap_event_header_t* CLAP_CALL at(const clap_input_events_t* list, uint32_t index);
  friend class ClapInstance;

  std::vector<std::max_align_t> store_;
  size_t used_ = 0;  // bytes of store_
  std::vector<size_t> offsets_;
  clap_input_events_t list_{this, &sizeOf, &at};
};

// What a plug-in sent the host from process or flush: parameter gestures and values.
struct ClapParameterNews {
  uint16_t type;
  clap_id id;
  double value;
  uint32_t time;  // the frame in its block
};

// One plug-in created through the module's factory, with this host's record and extensions.
//
// A rough instance drives the plug-in as a careless but lawful host does: the process record, the
// audio buffer records and the event store come from malloc with what the host need not write
// left as garbage, the output channels are garbage-filled and not 16-byte aligned, thousands of
// events of another space ride along in every block, the plug-in is activated, deactivated and
// activated again before it first processes, its processing is stopped and started again between
// blocks, and its state is saved and loaded back between blocks while it processes.
class ClapInstance {
 public:
  // Whether instances made from now on are rough, until changed.
  static void setRoughByDefault(bool rough) { roughByDefault_ = rough; }
  bool rough() const { return rough_; }

  ClapInstance(const ClapModule& module, const char* pluginId = "com.qorvane.kestrune");
  ~ClapInstance();  // stops, deactivates and destroys the plug-in
  ClapInstance(const ClapInstance&) = delete;
  ClapInstance& operator=(const ClapInstance&) = delete;

  bool ok() const { return plugin_ != nullptr; }
  const std::string& error() const { return error_; }
  const clap_plugin_t* plugin() const { return plugin_; }
  template <class T>
  const T* extension(const char* id) const {
    return static_cast<const T*>(plugin_->get_extension(plugin_, id));
  }

  // Activation and processing, on this thread; start() does both.
  bool activate(double sampleRate, uint32_t maxFrames);
  void deactivate();
  bool startProcessing();
  void stopProcessing();
  bool start(double sampleRate, uint32_t maxFrames);

  // One block of frames into left and right, the events at their times. Allocates nothing.
  clap_process_status process(float* left, float* right, uint32_t frames,
                              const ClapEventList& events);
  clap_process_status process(const clap_process_t& block) {
    return plugin_->process(plugin_, &block);
  }
  // params.flush with these events, no audio.
  void flush(const ClapEventList& events);

  // Parameters through clap.params.
  uint32_t parameterCount() const;
  bool parameterInfo(uint32_t index, clap_param_info_t& info) const;
  double value(clap_id id) const;
  std::string valueText(clap_id id, double value) const;
  bool textValue(clap_id id, const std::string& text, double& value) const;

  // The state through clap.state; a load may hand the stream over in pieces of at most piece
  // bytes (0 for all at once).
  bool saveState(std::vector<uint8_t>& bytes) const;
  bool loadState(const std::vector<uint8_t>& bytes, size_t piece = 0) const;

  // preset-load from inside the module.
  bool loadPreset(const char* key) const;

  // The editor: created, parented to a window of the given X11 id (HWND on Windows), shown.
  bool openEditor(uintptr_t parent);
  void closeEditor();
  bool editorSize(uint32_t& width, uint32_t& height) const;
  // Runs the timers the plug-in registered, once each, as the host's timer would.
  void runTimers();
  size_t timerCount() const;

  // What the plug-in told the host, while no block or flush runs.
  std::vector<ClapParameterNews> news() const;
  void clearNews();
  int flushRequests() const { return flushRequests_.load(); }
  int rescans() const { return rescans_.load(); }
  int callbackRequests() const { return callbackRequests_.load(); }
  int dirtyMarks() const { return dirtyMarks_.load(); }
  // Calls on_main_thread when the plug-in asked for it.
  void runMainThreadCallback();

 private:
  static const void* CLAP_CALL hostExtension(const clap_host_t* host, const char* id);
  static void CLAP_CALL requestRestart(const clap_host_t* host);
  static void CLAP_CALL requestProcess(const clap_host_t* host);
  static void CLAP_CALL requestCallback(const clap_host_t* host);
  static void CLAP_CALL rescan(const clap_host_t* host, uint32_t flags);
  static void CLAP_CALL clearParam(const clap_host_t* host, clap_id id, uint32_t flags);
  static void CLAP_CALL requestFlush(const clap_host_t* host);
  static bool CLAP_CALL registerTimer(const clap_host_t* host, uint32_t periodMs, clap_id* id);
  static bool CLAP_CALL unregisterTimer(const clap_host_t* host, clap_id id);
  static void CLAP_CALL markDirty(const clap_host_t* host);
  static bool CLAP_CALL pushNews(const clap_output_events_t* list,
                                 const clap_event_header_t* event);
  static ClapInstance& of(const clap_host_t* host) {
    return *static_cast<ClapInstance*>(host->host_data);
  }
  clap_process_status processRoughly(float* left, float* right, uint32_t frames,
                                     const ClapEventList& events);

  static inline bool roughByDefault_ = false;
  bool rough_ = roughByDefault_;
  int roughBlocks_ = 0;

  clap_host_t host_;
  clap_output_events_t out_{this, &pushNews};
  const clap_plugin_t* plugin_ = nullptr;
  std::string error_;
  bool active_ = false;
  bool processing_ = false;
  bool editor_ = false;
  std::vector<ClapParameterNews> news_;  // sized once
  std::atomic<size_t> newsCount_{0};
  std::vector<clap_id> timers_;
  clap_id nextTimer_ = 1;
  std::atomic<int> flushRequests_{0};
  std::atomic<int> rescans_{0};
  std::atomic<int> callbackRequests_{0};
  std::atomic<int> dirtyMarks_{0};
};

// A preset as the module's discovery factory describes it.
struct ClapPreset {
  std::string name;
  std::string loadKey;
  uint32_t locationKind;
  std::vector<std::string> pluginIds;
};

// Every preset of every provider the module's discovery factory offers.
std::vector<ClapPreset> discoverPresets(const ClapModule& module);
