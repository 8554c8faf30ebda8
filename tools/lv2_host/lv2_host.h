// A small LV2 host on lilv, for the tests: loads one bundle, instantiates its plug-in with the
// features a host offers, connects every port to buffers of its own, sends MIDI as a frame-stamped
// atom sequence, and saves and restores state and presets the way hosts do. With
// KESTRUNE_LV2_HOST=rough in the environment it behaves as the roughest hosts do: buffers from
// malloc holding garbage where the host need not write (a sequence's unit and pad, the outputs),
// sequences on 4-byte boundaries, the options one such host passes, every port connected to null
// after instantiation and connected again before each run, an activation that plays a chord and
// is then deactivated and activated again, and state restored on another thread while active.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// URIs to numbers and back, as the host's urid:map and urid:unmap.
class UridTable {
 public:
  LV2_URID map(const char* uri);
  const char* unmap(LV2_URID urid) const;
  LV2_URID_Map* mapFeature() { return &map_; }
  LV2_URID_Unmap* unmapFeature() { return &unmap_; }

 private:
  mutable std::mutex lock_;
  std::map<std::string, LV2_URID> numbers_;
  std::vector<std::string> uris_;  // uris_[n - 1] is URID n
  LV2_URID_Map map_{this, [](LV2_URID_Map_Handle h, const char* uri) {
                      return static_cast<UridTable*>(h)->map(uri);
                    }};
  LV2_URID_Unmap unmap_{this, [](LV2_URID_Unmap_Handle h, LV2_URID urid) {
                          return static_cast<UridTable*>(h)->unmap(urid);
                        }};
};

// The lilv world holding only the given bundle, nothing else installed on the machine.
class Lv2World {
 public:
  explicit Lv2World(const std::string& bundleFolder, const char* pluginUri);
  ~Lv2World();
  Lv2World(const Lv2World&) = delete;
  Lv2World& operator=(const Lv2World&) = delete;

  bool ok() const { return plugin_ != nullptr; }
  LilvWorld* world() const { return world_; }
  const LilvPlugin* plugin() const { return plugin_; }
  UridTable& urids() { return urids_; }
  // The presets the world lists for the plug-in: URI and label.
  std::vector<std::pair<std::string, std::string>> presets() const;

 private:
  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  UridTable urids_;
};

// A MIDI message at a frame of the next block.
struct Lv2Midi {
  int64_t frame;
  uint8_t bytes[3];
  uint32_t size = 3;
};

// Whether the tests' host is the rough one (KESTRUNE_LV2_HOST=rough).
bool lv2RoughHost();

// One instance with its port buffers. The audio-side calls (sendMidi, run) allocate nothing.
class Lv2Instance {
 public:
  // withMap false leaves out urid:map, which the plug-in requires.
  Lv2Instance(Lv2World& world, double sampleRate, int32_t maxBlock, bool withMap = true);
  ~Lv2Instance();
  Lv2Instance(const Lv2Instance&) = delete;
  Lv2Instance& operator=(const Lv2Instance&) = delete;

  bool ok() const { return instance_ != nullptr; }
  LilvInstance* instance() const { return instance_; }
  LV2_Handle handle() const { return lilv_instance_get_handle(instance_); }
  uint32_t portCount() const { return portCount_; }
  // The index of the port with this symbol, or UINT32_MAX.
  uint32_t portIndex(const char* symbol) const;

  void activate();
  void deactivate();

  // The value buffer of control port index; set it before run as a host does.
  float& control(uint32_t index) { return values_[index]; }
  // Places messages in the next block's sequence, replacing what was there; false when they do not
  // fit the buffer.
  bool sendMidi(const Lv2Midi* messages, size_t count);
  // The input sequence itself (its header, then its body), for tests of malformed input; on a
  // 4-byte boundary only in the rough host.
  uint8_t* sequenceBuffer() { return sequence_; }
  size_t sequenceCapacity() const;
  // Runs frames (at most maxBlock); the sequence is emptied afterwards, as a host refills it.
  void run(uint32_t frames);
  const float* left() const { return left_; }
  const float* right() const { return right_; }
  // The state-changed notices the plug-in sent on its atom output since the instance was made.
  int stateChangedNotices() const { return stateNotices_; }

  // The state as hosts keep it: through lilv, with the control ports' values.
  LilvState* saveState();
  void restoreState(const LilvState* state);
  // The preset's state restored and its port values set, as selecting it in a host's menu does.
  bool applyPreset(const char* presetUri);

  // The plug-in's state interface itself.
  const LV2_State_Interface* stateInterface() const;

  const LV2_Feature* const* features() const { return featureList_.data(); }

 private:
  static void setPortValue(const char* symbol, void* data, const void* value, uint32_t size,
                           uint32_t type);
  static const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type);
  void storePortValue(std::vector<float>& into, const char* symbol, const void* value,
                      uint32_t size, uint32_t type) const;
  struct PendingValues {
    const Lv2Instance* instance;
    std::vector<float>* values;
  };
  void clearSequence();
  void readNotices();
  void connectPorts();

  Lv2World& world_;
  LilvInstance* instance_ = nullptr;
  uint32_t portCount_ = 0;
  int32_t maxBlock_;
  const bool rough_;
  std::vector<float> values_;
  // The malloc blocks behind the buffers: the audio outputs, and the two atom sequences at
  // offset 8, or 12 in the rough host.
  struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
  };
  std::unique_ptr<uint8_t, FreeBlock> leftBlock_, rightBlock_, sequenceBlock_, noticeBlock_;
  float* left_ = nullptr;
  float* right_ = nullptr;
  uint8_t* sequence_ = nullptr;
  uint8_t* notices_ = nullptr;
  std::vector<void*> connections_;  // what each port is connected to before a run
  int stateNotices_ = 0;
  LV2_URID sequenceType_, midiType_, frameTime_, intType_, maxBlockKey_, chunkType_, objectType_,
      stateChanged_;
  int32_t maxBlockValue_;
  int32_t sequenceSizeValue_;
  int32_t nominalBlockValue_;
  LV2_Options_Option options_[4];
  LV2_Feature mapFeature_, unmapFeature_, optionsFeature_;
  std::vector<const LV2_Feature*> featureList_;
};
