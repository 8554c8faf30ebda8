// The host side of the CLAP binary interface: the module's entry record, the host record and the
// extensions it answers, event lists, streams and the preset indexer. What the plug-in does with
// them is its own business.
#include "tools/clap_host/clap_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kEntryName[] = "clap_entry";
constexpr size_t kTextRoom = 256;
// More parameter news than one block or flush brings.
constexpr size_t kNewsRoom = 4096;

// What a rough host leaves in memory it need not write.
constexpr unsigned char kGarbage = 0xA5;
// Events of a space no plug-in knows, in every rough block, and the bytes each carries.
constexpr size_t kRoughStrays = 3000;
constexpr uint16_t kStraySpace = 0x5A5A;
constexpr size_t kStrayPayload = 8;
// A rough host saves and reloads the state before every this many blocks, and stops and starts
// processing before every this many others (a transport stopped and started).
constexpr int kRoughReloadEvery = 4;
constexpr int kRoughRestartEvery = 3;
// The rough output channels start this many floats into their memory: 4-byte aligned only.
constexpr size_t kRoughMisalignment = 1;

// Memory from malloc, filled with garbage.
template <class T = unsigned char>
T* garbage(size_t bytes) {
  void* memory = std::malloc(bytes);
  if (memory != nullptr) std::memset(memory, kGarbage, bytes);
  return static_cast<T*>(memory);
}

size_t roundedUp(size_t bytes) {
  const size_t unit = alignof(std::max_align_t);
  return (bytes + unit - 1) / unit * unit;
}

// The events as a rough host hands them over: in garbage-filled memory, each after a stray of
// another space at its time, thousands more strays in front.
class RoughEvents {
 public:
  explicit RoughEvents(const clap_input_events_t* given) {
    const uint32_t count = given->size(given);
    size_t bytes = (kRoughStrays + count) * roundedUp(sizeof(clap_event_header_t) + kStrayPayload);
    for (uint32_t i = 0; i < count; ++i)
      bytes += roundedUp(given->get(given, i)->size);
    store_ = garbage(bytes);
    for (size_t k = 0; k < kRoughStrays; ++k)
      stray(0);
    for (uint32_t i = 0; i < count; ++i) {
      const clap_event_header_t* event = given->get(given, i);
      stray(event->time);
      std::memcpy(store_ + used_, event, event->size);
      events_.push_back(reinterpret_cast<const clap_event_header_t*>(store_ + used_));
      used_ += roundedUp(event->size);
    }
  }
  ~RoughEvents() { std::free(store_); }
  RoughEvents(const RoughEvents&) = delete;
  RoughEvents& operator=(const RoughEvents&) = delete;

  const clap_input_events_t* list() const { return &list_; }

 private:
  void stray(uint32_t time) {
    const clap_event_header_t header = {uint32_t(sizeof header + kStrayPayload), time, kStraySpace,
                                        kClapEventNoteOn, 0};
    std::memcpy(store_ + used_, &header, sizeof header);
    events_.push_back(reinterpret_cast<const clap_event_header_t*>(store_ + used_));
    used_ += roundedUp(sizeof header + kStrayPayload);
  }
  static uint32_t CLAP_CALL sizeOf(const clap_input_events_t* list) {
    return uint32_t(static_cast<const RoughEvents*>(list->ctx)->events_.size());
  }
  static const clap_event_header_t* CLAP_CALL at(const clap_input_events_t* list, uint32_t index) {
    const auto& self = *static_cast<const RoughEvents*>(list->ctx);
    return index < self.events_.size() ? self.events_[index] : nullptr;
  }

  unsigned char* store_ = nullptr;
  size_t used_ = 0;
  std::vector<const clap_event_header_t*> events_;
  clap_input_events_t list_{this, &sizeOf, &at};
};

// The stream a state is saved to or loaded from.
struct ByteStream {
  std::vector<uint8_t>* out = nullptr;
  const std::vector<uint8_t>* in = nullptr;
  size_t position = 0;
  size_t piece = 0;
};

int64_t CLAP_CALL writeBytes(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
  auto& bytes = *static_cast<ByteStream*>(stream->ctx);
  const auto* from = static_cast<const uint8_t*>(buffer);
  bytes.out->insert(bytes.out->end(), from, from + size);
  return int64_t(size);
}

int64_t CLAP_CALL readBytes(const clap_istream_t* stream, void* buffer, uint64_t size) {
  auto& bytes = *static_cast<ByteStream*>(stream->ctx);
  size_t count = std::min<size_t>(size, bytes.in->size() - bytes.position);
  if (bytes.piece != 0) count = std::min(count, bytes.piece);
  // An empty stream's bytes have no address to copy from.
  if (count > 0) std::memcpy(buffer, bytes.in->data() + bytes.position, count);
  bytes.position += count;
  return int64_t(count);
}

// The indexer and receiver that collect what a provider declares.
struct PresetCollector {
  std::vector<ClapPreset> presets;
  std::vector<clap_preset_discovery_location_t> locations;
  std::vector<std::string> locationPaths;
};

PresetCollector& collectorOf(const clap_preset_discovery_indexer_t* indexer) {
  return *static_cast<PresetCollector*>(indexer->indexer_data);
}

PresetCollector& collectorOf(const clap_preset_discovery_metadata_receiver_t* receiver) {
  return *static_cast<PresetCollector*>(receiver->receiver_data);
}

}  // namespace

ClapModule::ClapModule(const std::string& path) : library_(path) {
  if (!library_.ok()) {
    error_ = library_.error();
    return;
  }
  const auto* entry = static_cast<const clap_plugin_entry_t*>(library_.symbol(kEntryName));
  if (entry == nullptr) {
    error_ = path + ": no clap_entry";
    return;
  }
  if (!clapVersionIsCompatible(entry->clap_version) || !entry->init(path.c_str())) {
    error_ = path + ": clap_entry refused to start";
    return;
  }
  entry_ = entry;
}

ClapModule::~ClapModule() {
  // Before the library closes, which the member does after this.
  if (entry_ != nullptr) entry_->deinit();
}

const clap_plugin_factory_t* ClapModule::pluginFactory() const {
  if (entry_ == nullptr) return nullptr;
  return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(kClapPluginFactoryId));
}

const clap_preset_discovery_factory_t* ClapModule::presetFactory() const {
  if (entry_ == nullptr) return nullptr;
  return static_cast<const clap_preset_discovery_factory_t*>(
      entry_->get_factory(kClapPresetDiscoveryFactoryId));
}

void ClapEventList::note(uint16_t type, uint32_t time, int16_t key, double velocity,
                         int16_t channel) {
  clap_event_note_t event = {};
  event.header = {sizeof event, time, kClapCoreEventSpace, type, 0};
  event.note_id = -1;
  event.channel = channel;
  event.key = key;
  event.velocity = velocity;
  raw(&event, sizeof event);
}

void ClapEventList::noteOn(uint32_t time, int16_t key, double velocity, int16_t channel) {
  note(kClapEventNoteOn, time, key, velocity, channel);
}

void ClapEventList::noteOff(uint32_t time, int16_t key, double velocity, int16_t channel) {
  note(kClapEventNoteOff, time, key, velocity, channel);
}

void ClapEventList::choke(uint32_t time, int16_t key, int16_t channel) {
  note(kClapEventNoteChoke, time, key, 0.0, channel);
}

void ClapEventList::midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
  clap_event_midi_t event = {};
  event.header = {sizeof event, time, kClapCoreEventSpace, kClapEventMidi, 0};
  event.data[0] = status;
  event.data[1] = data1;
  event.data[2] = data2;
  raw(&event, sizeof event);
}

void ClapEventList::param(uint32_t time, clap_id id, double value) {
  clap_event_param_value_t event = {};
  event.header = {sizeof event, time, kClapCoreEventSpace, kClapEventParamValue, 0};
  event.param_id = id;
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  event.value = value;
  raw(&event, sizeof event);
}

void ClapEventList::clear() {
  used_ = 0;
  offsets_.clear();
}

void ClapEventList::raw(const void* event, size_t bytes) {
  const size_t unit = sizeof(std::max_align_t);
  const size_t units = (bytes + unit - 1) / unit;
  const size_t at = used_ / unit;
  if (store_.size() < at + units) store_.resize((at + units) * 2);
  std::memcpy(&store_[at], event, bytes);
  offsets_.push_back(at);
  used_ = (at + units) * unit;
}

uint32_t ClapEventList::sizeOf(const clap_input_events_t* list) {
  return uint32_t(static_cast<const ClapEventList*>(list->ctx)->offsets_.size());
}

const clap_event_header_t* ClapEventList::at(const clap_input_events_t* list, uint32_t index) {
  const auto& self = *static_cast<const ClapEventList*>(list->ctx);
  if (index >= self.offsets_.size()) return nullptr;
  return reinterpret_cast<const clap_event_header_t*>(&self.store_[self.offsets_[index]]);
}

ClapInstance::ClapInstance(const ClapModule& module, const char* pluginId)
    : host_{kClapVersion, this,           "Kestrune test host", "Qorvane",       "",
            "1",          &hostExtension, &requestRestart,      &requestProcess, &requestCallback} {
  const clap_plugin_factory_t* factory = module.pluginFactory();
  if (factory == nullptr) {
    error_ = "the module offers no plug-in factory";
    return;
  }
  plugin_ = factory->create_plugin(factory, &host_, pluginId);
  if (plugin_ == nullptr) {
    error_ = std::string("the factory made no plug-in ") + pluginId;
    return;
  }
  if (!plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    error_ = "the plug-in refused to initialise";
  }
  news_.resize(kNewsRoom);
}

ClapInstance::~ClapInstance() {
  if (plugin_ == nullptr) return;
  closeEditor();
  deactivate();
  plugin_->destroy(plugin_);
}

bool ClapInstance::activate(double sampleRate, uint32_t maxFrames) {
  if (rough_ && !active_ && plugin_->activate(plugin_, sampleRate, 1, maxFrames))
    plugin_->deactivate(plugin_);
  active_ = plugin_->activate(plugin_, sampleRate, 1, maxFrames) || active_;
  return active_;
}

void ClapInstance::deactivate() {
  stopProcessing();
  if (active_) plugin_->deactivate(plugin_);
  active_ = false;
}

bool ClapInstance::startProcessing() {
  processing_ = plugin_->start_processing(plugin_) || processing_;
  return processing_;
}

void ClapInstance::stopProcessing() {
  if (processing_) plugin_->stop_processing(plugin_);
  processing_ = false;
}

bool ClapInstance::start(double sampleRate, uint32_t maxFrames) {
  return activate(sampleRate, maxFrames) && startProcessing();
}

clap_process_status ClapInstance::process(float* left, float* right, uint32_t frames,
                                          const ClapEventList& events) {
  if (rough_) return processRoughly(left, right, frames, events);
  float* channels[2] = {left, right};
  clap_audio_buffer_t output = {channels, nullptr, 2, 0, 0};
  clap_process_t block = {};
  block.steady_time = -1;
  block.frames_count = frames;
  block.audio_outputs = &output;
  block.audio_outputs_count = 1;
  block.in_events = events.list();
  block.out_events = &out_;
  return plugin_->process(plugin_, &block);
}

clap_process_status ClapInstance::processRoughly(float* left, float* right, uint32_t frames,
                                                 const ClapEventList& events) {
  // The host's own autosave and undo: what it asks for itself it counts as none of the
  // plug-in's requests.
  if (processing_ && ++roughBlocks_ % kRoughReloadEvery == 0) {
    const int rescans = rescans_.load();
    const int callbacks = callbackRequests_.load();
    std::vector<uint8_t> state;
    if (saveState(state)) loadState(state);
    rescans_ = rescans;
    callbackRequests_ = callbacks;
  }
  if (processing_ && roughBlocks_ % kRoughRestartEvery == 0) {
    plugin_->stop_processing(plugin_);
    plugin_->start_processing(plugin_);
  }
  const RoughEvents rough(events.list());
  const size_t stride = frames + kRoughMisalignment + 2;
  float* audio = garbage<float>((2 * stride + kRoughMisalignment) * sizeof(float));
  auto** channels = garbage<float*>(2 * sizeof(float*));
  auto* output = garbage<clap_audio_buffer_t>(sizeof(clap_audio_buffer_t));
  auto* block = garbage<clap_process_t>(sizeof(clap_process_t));
  channels[0] = audio + kRoughMisalignment;
  channels[1] = audio + kRoughMisalignment + stride;
  // The output's constant mask is the plug-in's to write, and no input is counted.
  output->data32 = channels;
  output->data64 = nullptr;
  output->channel_count = 2;
  output->latency = 0;
  block->steady_time = -1;
  block->frames_count = frames;
  block->transport = nullptr;
  block->audio_inputs_count = 0;
  block->audio_outputs = output;
  block->audio_outputs_count = 1;
  block->in_events = rough.list();
  block->out_events = &out_;
  const clap_process_status status = plugin_->process(plugin_, block);
  std::memcpy(left, channels[0], frames * sizeof(float));
  std::memcpy(right, channels[1], frames * sizeof(float));
  std::free(block);
  std::free(output);
  std::free(channels);
  std::free(audio);
  return status;
}

void ClapInstance::flush(const ClapEventList& events) {
  const auto* params = extension<clap_plugin_params_t>(kClapExtParams);
  if (params != nullptr) params->flush(plugin_, events.list(), &out_);
}

uint32_t ClapInstance::parameterCount() const {
  const auto* params = extension<clap_plugin_params_t>(kClapExtParams);
  return params != nullptr ? params->count(plugin_) : 0;
}

bool ClapInstance::parameterInfo(uint32_t index, clap_param_info_t& info) const {
  const auto* params = extension<clap_plugin_params_t>(kClapExtParams);
  return params != nullptr && params->get_info(plugin_, index, &info);
}

double ClapInstance::value(clap_id id) const {
  const auto* params = extension<clap_plugin_params_t>(kClapExtParams);
  double v = 0.0;
  if (params == nullptr || !params->get_value(plugin_, id, &v)) return -1.0;
  return v;
}

std::string ClapInstance::valueText(clap_id id, double value) const {
  const auto* params = extension<clap_plugin_params_t>(kClapExtParams);
  char text[kTextRoom] = {};
  if (params == nullptr || !params->value_to_text(plugin_, id, value, text, sizeof text))
    return "(refused)";
  return text;
}

bool ClapInstance::textValue(clap_id id, const std::string& text, double& value) const {
  const auto* params = extension<clap_plugin_params_t>(kClapExtParams);
  return params != nullptr && params->text_to_value(plugin_, id, text.c_str(), &value);
}

bool ClapInstance::saveState(std::vector<uint8_t>& bytes) const {
  const auto* state = extension<clap_plugin_state_t>(kClapExtState);
  if (state == nullptr) return false;
  bytes.clear();
  ByteStream context;
  context.out = &bytes;
  const clap_ostream_t stream = {&context, &writeBytes};
  return state->save(plugin_, &stream);
}

bool ClapInstance::loadState(const std::vector<uint8_t>& bytes, size_t piece) const {
  const auto* state = extension<clap_plugin_state_t>(kClapExtState);
  if (state == nullptr) return false;
  ByteStream context;
  context.in = &bytes;
  context.piece = piece;
  const clap_istream_t stream = {&context, &readBytes};
  return state->load(plugin_, &stream);
}

bool ClapInstance::loadPreset(const char* key) const {
  const auto* load = extension<clap_plugin_preset_load_t>(kClapExtPresetLoad);
  return load != nullptr && load->from_location(plugin_, kClapPresetLocationPlugin, nullptr, key);
}

bool ClapInstance::openEditor(uintptr_t parent) {
  const auto* gui = extension<clap_plugin_gui_t>(kClapExtGui);
#if defined(_WIN32)
  const char* api = kClapWindowApiWin32;
#else
  const char* api = kClapWindowApiX11;
#endif
  if (gui == nullptr || editor_ || !gui->create(plugin_, api, false)) return false;
  editor_ = true;
  clap_window_t window = {};
  window.api = api;
#if defined(_WIN32)
  window.win32 = reinterpret_cast<void*>(parent);
#else
  window.x11 = parent;
#endif
  return gui->set_parent(plugin_, &window) && gui->show(plugin_);
}

void ClapInstance::closeEditor() {
  if (!editor_) return;
  const auto* gui = extension<clap_plugin_gui_t>(kClapExtGui);
  gui->hide(plugin_);
  gui->destroy(plugin_);
  editor_ = false;
}

bool ClapInstance::editorSize(uint32_t& width, uint32_t& height) const {
  const auto* gui = extension<clap_plugin_gui_t>(kClapExtGui);
  return gui != nullptr && gui->get_size(plugin_, &width, &height);
}

void ClapInstance::runTimers() {
  const auto* timers = extension<clap_plugin_timer_support_t>(kClapExtTimerSupport);
  if (timers == nullptr) return;
  const std::vector<clap_id> due = timers_;
  for (clap_id id : due)
    timers->on_timer(plugin_, id);
}

size_t ClapInstance::timerCount() const {
  return timers_.size();
}

std::vector<ClapParameterNews> ClapInstance::news() const {
  const size_t count = newsCount_.load(std::memory_order_acquire);
  return {news_.begin(), news_.begin() + ptrdiff_t(count)};
}

void ClapInstance::clearNews() {
  newsCount_ = 0;
}

void ClapInstance::runMainThreadCallback() {
  if (callbackRequests_.exchange(0) > 0) plugin_->on_main_thread(plugin_);
}

const void* ClapInstance::hostExtension(const clap_host_t* /*host*/, const char* id) {
  static const clap_host_params_t params = {&rescan, &clearParam, &requestFlush};
  static const clap_host_timer_support_t timers = {&registerTimer, &unregisterTimer};
  static const clap_host_state_t state = {&markDirty};
  if (id == nullptr) return nullptr;
  if (std::strcmp(id, kClapExtParams) == 0) return &params;
  if (std::strcmp(id, kClapExtTimerSupport) == 0) return &timers;
  if (std::strcmp(id, kClapExtState) == 0) return &state;
  return nullptr;
}

void ClapInstance::requestRestart(const clap_host_t* /*host*/) {}
void ClapInstance::requestProcess(const clap_host_t* /*host*/) {}

void ClapInstance::requestCallback(const clap_host_t* host) {
  ++of(host).callbackRequests_;
}

void ClapInstance::rescan(const clap_host_t* host, uint32_t /*flags*/) {
  ++of(host).rescans_;
}

void ClapInstance::clearParam(const clap_host_t* /*host*/, clap_id /*id*/, uint32_t /*flags*/) {}

void ClapInstance::requestFlush(const clap_host_t* host) {
  ++of(host).flushRequests_;
}

bool ClapInstance::registerTimer(const clap_host_t* host, uint32_t /*periodMs*/, clap_id* id) {
  ClapInstance& self = of(host);
  if (id == nullptr) return false;
  *id = self.nextTimer_++;
  self.timers_.push_back(*id);
  return true;
}

bool ClapInstance::unregisterTimer(const clap_host_t* host, clap_id id) {
  ClapInstance& self = of(host);
  const auto found = std::find(self.timers_.begin(), self.timers_.end(), id);
  if (found == self.timers_.end()) return false;
  self.timers_.erase(found);
  return true;
}

void ClapInstance::markDirty(const clap_host_t* host) {
  ++of(host).dirtyMarks_;
}

// Records a gesture or value in room sized beforehand: the plug-in calls it on its audio thread,
// where nothing may wait or allocate. One process or flush runs at a time.
bool ClapInstance::pushNews(const clap_output_events_t* list, const clap_event_header_t* event) {
  auto& self = *static_cast<ClapInstance*>(list->ctx);
  if (event == nullptr || event->space_id != kClapCoreEventSpace) return false;
  ClapParameterNews news = {event->type, kClapInvalidId, 0.0, event->time};
  if (event->type == kClapEventParamValue) {
    const auto& value = *reinterpret_cast<const clap_event_param_value_t*>(event);
    news.id = value.param_id;
    news.value = value.value;
  } else if (event->type == kClapEventParamGestureBegin ||
             event->type == kClapEventParamGestureEnd) {
    news.id = reinterpret_cast<const clap_event_param_gesture_t*>(event)->param_id;
  } else {
    return false;
  }
  const size_t count = self.newsCount_.load(std::memory_order_relaxed);
  if (count >= self.news_.size()) return false;
  self.news_[count] = news;
  self.newsCount_.store(count + 1, std::memory_order_release);
  return true;
}

std::vector<ClapPreset> discoverPresets(const ClapModule& module) {
  PresetCollector collector;
  const clap_preset_discovery_factory_t* factory = module.presetFactory();
  if (factory == nullptr) return {};
  clap_preset_discovery_indexer_t indexer = {};
  indexer.clap_version = kClapVersion;
  indexer.name = "Kestrune test indexer";
  indexer.indexer_data = &collector;
  indexer.declare_filetype = [](const clap_preset_discovery_indexer_t*,
                                const clap_preset_discovery_filetype_t*) { return true; };
  indexer.declare_location = [](const clap_preset_discovery_indexer_t* self,
                                const clap_preset_discovery_location_t* location) {
    PresetCollector& into = collectorOf(self);
    into.locations.push_back(*location);
    into.locationPaths.push_back(location->location != nullptr ? location->location : "");
    return true;
  };
  indexer.declare_soundpack = [](const clap_preset_discovery_indexer_t*,
                                 const clap_preset_discovery_soundpack_t*) { return true; };
  indexer.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void* {
    return nullptr;
  };

  clap_preset_discovery_metadata_receiver_t receiver = {};
  receiver.receiver_data = &collector;
  receiver.on_error = [](const clap_preset_discovery_metadata_receiver_t*, int32_t, const char*) {};
  receiver.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* self,
                             const char* name, const char* key) {
    collectorOf(self).presets.push_back(
        {name != nullptr ? name : "", key != nullptr ? key : "", 0, {}});
    return true;
  };
  receiver.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* self,
                              const clap_universal_plugin_id_t* id) {
    auto& presets = collectorOf(self).presets;
    if (!presets.empty() && id != nullptr && id->id != nullptr)
      presets.back().pluginIds.push_back(std::string(id->abi) + ":" + id->id);
  };
  receiver.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
  receiver.set_flags = [](const clap_preset_discovery_metadata_receiver_t*, uint32_t) {};
  receiver.add_creator = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
  receiver.set_description = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
  receiver.set_timestamps = [](const clap_preset_discovery_metadata_receiver_t*, clap_timestamp,
                               clap_timestamp) {};
  receiver.add_feature = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
  receiver.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t*, const char*,
                               const char*) {};

  for (uint32_t p = 0; p < factory->count(factory); ++p) {
    const clap_preset_discovery_provider_descriptor_t* descriptor =
        factory->get_descriptor(factory, p);
    if (descriptor == nullptr) continue;
    const clap_preset_discovery_provider_t* provider =
        factory->create(factory, &indexer, descriptor->id);
    if (provider == nullptr) continue;
    collector.locations.clear();
    collector.locationPaths.clear();
    if (provider->init(provider)) {
      for (size_t l = 0; l < collector.locations.size(); ++l) {
        const size_t first = collector.presets.size();
        const uint32_t kind = collector.locations[l].kind;
        const char* path = collector.locations[l].location != nullptr
                               ? collector.locationPaths[l].c_str()
                               : nullptr;
        provider->get_metadata(provider, kind, path, &receiver);
        for (size_t k = first; k < collector.presets.size(); ++k)
          collector.presets[k].locationKind = kind;
      }
    }
    provider->destroy(provider);
  }
  return collector.presets;
}
