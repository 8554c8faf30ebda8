// The VST 3 host's workings: the module's entry, the host's lists and queues behind each block,
// the rough host's garbage, and the controller's texts.
#include "tools/vst3_host/vst3_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// What a rough host leaves in memory it need not write.
constexpr unsigned char kGarbage = 0xA5;
// Events of a type the plug-in does not take, leading every rough block.
constexpr size_t kRoughStrays = 3000;
constexpr uint16_t kPolyPressureEvent = 3;
// A rough host saves and reloads the state before every this many blocks, and switches the
// processing off and on before every this many.
constexpr int kRoughReloadEvery = 4;
constexpr int kRoughRestartEvery = 3;
// The rough output channels start this many floats into their memory: 4-byte aligned only.
constexpr size_t kRoughMisalignment = 1;
// The rough host's stream gives this many bytes a read.
constexpr size_t kRoughPiece = 7;
// The points a plug-in may tell of one parameter in a block, and the parameters.
constexpr size_t kPointRoom = 64;
constexpr size_t kQueueRoom = 256;
constexpr size_t kTextRoom = sizeof(vst3::String128) / sizeof(vst3::Utf16);

// Memory from malloc, filled with garbage.
template <class T>
T* garbage(size_t bytes) {
  void* memory = std::malloc(bytes);
  std::memset(memory, kGarbage, bytes);
  return static_cast<T*>(memory);
}

// The host's objects live as long as the block or instance that holds them: counting references
// keeps nothing alive.
template <class Interface>
class HostObject : public Interface {
 public:
  vst3::Result VST3_CALL queryInterface(const char* iid, void** object) override {
    *object = nullptr;
    if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, ownIid())) {
      *object = this;
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  uint32_t VST3_CALL addRef() override { return 1; }
  uint32_t VST3_CALL release() override { return 1; }

 protected:
  virtual const vst3::Uid& ownIid() const = 0;
};

class HostEvents final : public HostObject<vst3::IEventList> {
 public:
  explicit HostEvents(const std::vector<vst3::Event>& events) : events_(events) {}
  int32_t VST3_CALL getEventCount() override { return int32_t(events_.size()); }
  vst3::Result VST3_CALL getEvent(int32_t index, vst3::Event& event) override {
    if (index < 0 || size_t(index) >= events_.size()) return vst3::kInvalidArgument;
    event = events_[size_t(index)];
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL addEvent(vst3::Event& /*event*/) override { return vst3::kResultFalse; }

 private:
  const vst3::Uid& ownIid() const override { return vst3::kIEventListIid; }
  const std::vector<vst3::Event>& events_;
};

class HostQueue final : public HostObject<vst3::IParamValueQueue> {
 public:
  HostQueue(vst3::ParamId id, std::vector<std::pair<int32_t, double>> points)
      : id_(id), points_(std::move(points)) {}
  vst3::ParamId VST3_CALL getParameterId() override { return id_; }
  int32_t VST3_CALL getPointCount() override { return int32_t(points_.size()); }
  vst3::Result VST3_CALL getPoint(int32_t index, int32_t& offset, double& value) override {
    if (index < 0 || size_t(index) >= points_.size()) return vst3::kInvalidArgument;
    offset = points_[size_t(index)].first;
    value = points_[size_t(index)].second;
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL addPoint(int32_t offset, double value, int32_t& index) override {
    // The room is made before the block: the plug-in adds points on its audio thread.
    if (points_.size() == points_.capacity()) return vst3::kResultFalse;
    index = int32_t(points_.size());
    points_.emplace_back(offset, value);
    return vst3::kResultOk;
  }
  const std::vector<std::pair<int32_t, double>>& points() const { return points_; }
  void setId(vst3::ParamId id) { id_ = id; }

 private:
  const vst3::Uid& ownIid() const override { return vst3::kIParamValueQueueIid; }
  vst3::ParamId id_;
  std::vector<std::pair<int32_t, double>> points_;
};

// A block's parameter changes: the host's own, added before the block, or room for the
// plug-in's, made before the block, as the plug-in adds them on its audio thread.
class HostChanges final : public HostObject<vst3::IParameterChanges> {
 public:
  HostChanges() = default;
  explicit HostChanges(size_t room) {
    queues_.reserve(room);
    for (size_t k = 0; k < room; ++k) {
      std::vector<std::pair<int32_t, double>> points;
      points.reserve(kPointRoom);
      queues_.emplace_back(0, std::move(points));
    }
  }
  int32_t VST3_CALL getParameterCount() override { return int32_t(used_); }
  vst3::IParamValueQueue* VST3_CALL getParameterData(int32_t index) override {
    return index >= 0 && size_t(index) < used_ ? &queues_[size_t(index)] : nullptr;
  }
  vst3::IParamValueQueue* VST3_CALL addParameterData(const vst3::ParamId& id,
                                                     int32_t& index) override {
    for (size_t k = 0; k < used_; ++k)
      if (queues_[k].getParameterId() == id) {
        index = int32_t(k);
        return &queues_[k];
      }
    if (used_ == queues_.size()) return nullptr;
    index = int32_t(used_);
    queues_[used_].setId(id);
    return &queues_[used_++];
  }
  void add(vst3::ParamId id, std::vector<std::pair<int32_t, double>> points) {
    queues_.emplace_back(id, std::move(points));
    used_ = queues_.size();
  }
  void collect(std::vector<Vst3ParameterNews>& news) {
    for (size_t k = 0; k < used_; ++k)
      for (const auto& [offset, value] : queues_[k].points())
        news.push_back({queues_[k].getParameterId(), offset, value});
  }

 private:
  const vst3::Uid& ownIid() const override { return vst3::kIParameterChangesIid; }
  std::vector<HostQueue> queues_;
  size_t used_ = 0;
};

}  // namespace

struct Vst3Instance::Handler final : vst3::IComponentHandler, vst3::IComponentHandler2 {
  vst3::Result VST3_CALL queryInterface(const char* iid, void** object) override {
    *object = nullptr;
    if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, vst3::kIComponentHandlerIid))
      *object = static_cast<vst3::IComponentHandler*>(this);
    else if (vst3::sameUid(iid, vst3::kIComponentHandler2Iid))
      *object = static_cast<vst3::IComponentHandler2*>(this);
    return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
  }
  uint32_t VST3_CALL addRef() override { return 1; }
  uint32_t VST3_CALL release() override { return 1; }
  vst3::Result VST3_CALL beginEdit(vst3::ParamId id) override {
    edits.push_back({Vst3Edit::kBegin, id, 0.0});
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL performEdit(vst3::ParamId id, double value) override {
    edits.push_back({Vst3Edit::kPerform, id, value});
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL endEdit(vst3::ParamId id) override {
    edits.push_back({Vst3Edit::kEnd, id, 0.0});
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL restartComponent(int32_t /*flags*/) override {
    ++restarts;
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL setDirty(vst3::TBool state) override {
    if (state != 0) ++dirtyMarks;
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL requestOpenEditor(vst3::TextId /*name*/) override {
    return vst3::kResultFalse;
  }
  vst3::Result VST3_CALL startGroupEdit() override { return vst3::kResultOk; }
  vst3::Result VST3_CALL finishGroupEdit() override { return vst3::kResultOk; }
  int restarts = 0;
  int dirtyMarks = 0;
  std::vector<Vst3Edit> edits;
};

// The host's frame around the view, with the run loop a Linux host offers through it.
struct Vst3Instance::Frame final : vst3::IPlugFrame, vst3::IRunLoop {
  vst3::Result VST3_CALL queryInterface(const char* iid, void** object) override {
    *object = nullptr;
    if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, vst3::kIPlugFrameIid))
      *object = static_cast<vst3::IPlugFrame*>(this);
    else if (vst3::sameUid(iid, vst3::kIRunLoopIid))
      *object = static_cast<vst3::IRunLoop*>(this);
    return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
  }
  uint32_t VST3_CALL addRef() override { return 1; }
  uint32_t VST3_CALL release() override { return 1; }
  vst3::Result VST3_CALL resizeView(vst3::IPlugView* /*view*/, vst3::ViewRect* /*size*/) override {
    return vst3::kResultFalse;
  }
  vst3::Result VST3_CALL registerEventHandler(vst3::IEventHandler* /*handler*/,
                                              int /*descriptor*/) override {
    return vst3::kResultFalse;
  }
  vst3::Result VST3_CALL unregisterEventHandler(vst3::IEventHandler* /*handler*/) override {
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL registerTimer(vst3::ITimerHandler* handler,
                                       uint64_t milliseconds) override {
    if (handler == nullptr || milliseconds == 0) return vst3::kInvalidArgument;
    timers.push_back(handler);
    return vst3::kResultOk;
  }
  vst3::Result VST3_CALL unregisterTimer(vst3::ITimerHandler* handler) override {
    const auto found = std::find(timers.begin(), timers.end(), handler);
    if (found == timers.end()) return vst3::kInvalidArgument;
    timers.erase(found);
    return vst3::kResultOk;
  }
  std::vector<vst3::ITimerHandler*> timers;
};

std::string narrowText(const vst3::Utf16* text) {
  std::string narrowed;
  for (size_t k = 0; k < kTextRoom && text[k] != 0; ++k)
    narrowed.push_back(char(uint8_t(text[k])));
  return narrowed;
}

std::u16string widenText(const std::string& text) {
  std::u16string wide;
  for (char c : text)
    wide.push_back(vst3::Utf16(uint8_t(c)));
  return wide;
}

// The module of a bundle named <name>.vst3 is Contents/x86_64-linux/<name>.so on Linux,
// Contents/x86_64-win/<name>.vst3 on Windows.
static std::string modulePath(const std::string& bundle) {
  const size_t slash = bundle.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
  const std::string name = file.substr(0, file.rfind(".vst3"));
#if defined(_WIN32)
  return bundle + "/Contents/x86_64-win/" + name + ".vst3";
#else
  return bundle + "/Contents/x86_64-linux/" + name + ".so";
#endif
}

Vst3Module::Vst3Module(const std::string& bundle) : library_(modulePath(bundle)) {
  if (!library_.ok()) {
    error_ = library_.error();
    return;
  }
  using GetFactory = vst3::IPluginFactory*(VST3_CALL*)();
  auto getFactory = reinterpret_cast<GetFactory>(library_.symbol("GetPluginFactory"));
#if defined(_WIN32)
  using Entry = bool(VST3_CALL*)();
  auto enter = reinterpret_cast<Entry>(library_.symbol("InitDll"));
  entered_ = enter != nullptr && enter();
#else
  using Entry = bool (*)(void*);
  auto enter = reinterpret_cast<Entry>(library_.symbol("ModuleEntry"));
  entered_ = enter != nullptr && enter(nullptr);
#endif
  if (!entered_ || getFactory == nullptr) {
    error_ = bundle + ": the module's entry is missing or refused, or it exports no factory";
    return;
  }
  factory_ = getFactory();
  if (factory_ == nullptr) error_ = bundle + ": GetPluginFactory gave no factory";
}

Vst3Module::~Vst3Module() {
  if (factory_ != nullptr) factory_->release();
  using Exit = bool(VST3_CALL*)();
#if defined(_WIN32)
  auto leave = reinterpret_cast<Exit>(library_.symbol("ExitDll"));
#else
  auto leave = reinterpret_cast<Exit>(library_.symbol("ModuleExit"));
#endif
  if (entered_ && leave != nullptr) leave();
}

bool Vst3Module::audioClass(vst3::ClassInfo& info) const {
  if (factory_ == nullptr) return false;
  for (int32_t k = 0; k < factory_->countClasses(); ++k)
    if (factory_->getClassInfo(k, &info) == vst3::kResultOk &&
        std::strcmp(info.category, vst3::kAudioModuleClass) == 0)
      return true;
  return false;
}

vst3::Result MemoryStream::queryInterface(const char* iid, void** object) {
  *object = nullptr;
  if (!vst3::sameUid(iid, vst3::kFUnknownIid) && !vst3::sameUid(iid, vst3::kIBStreamIid))
    return vst3::kNoInterface;
  *object = this;
  return vst3::kResultOk;
}

vst3::Result MemoryStream::read(void* buffer, int32_t bytes, int32_t* bytesRead) {
  if (bytes < 0) return vst3::kInvalidArgument;
  size_t count = std::min(size_t(bytes), bytes_.size() - at_);
  if (piece_ != 0) count = std::min(count, piece_);
  if (count > 0) std::memcpy(buffer, bytes_.data() + at_, count);
  at_ += count;
  if (bytesRead != nullptr) *bytesRead = int32_t(count);
  return vst3::kResultOk;
}

vst3::Result MemoryStream::write(void* buffer, int32_t bytes, int32_t* bytesWritten) {
  if (bytes < 0) return vst3::kInvalidArgument;
  const auto* from = static_cast<const uint8_t*>(buffer);
  if (at_ + size_t(bytes) > bytes_.size()) bytes_.resize(at_ + size_t(bytes));
  std::copy(from, from + bytes, bytes_.begin() + std::ptrdiff_t(at_));
  at_ += size_t(bytes);
  if (bytesWritten != nullptr) *bytesWritten = bytes;
  return vst3::kResultOk;
}

vst3::Result MemoryStream::seek(int64_t position, int32_t mode, int64_t* result) {
  const int64_t base = mode == vst3::kSeekSet       ? 0
                       : mode == vst3::kSeekCurrent ? int64_t(at_)
                                                    : int64_t(bytes_.size());
  const int64_t target = base + position;
  if (target < 0 || target > int64_t(bytes_.size())) return vst3::kInvalidArgument;
  at_ = size_t(target);
  if (result != nullptr) *result = target;
  return vst3::kResultOk;
}

vst3::Result MemoryStream::tell(int64_t* position) {
  if (position == nullptr) return vst3::kInvalidArgument;
  *position = int64_t(at_);
  return vst3::kResultOk;
}

void Vst3Block::noteOn(int32_t offset, int16_t pitch, float velocity, int16_t channel) {
  vst3::Event event = {};
  event.sampleOffset = offset;
  event.type = vst3::kNoteOnEvent;
  event.noteOn = {channel, pitch, 0.0f, velocity, 0, -1};
  events_.push_back(event);
}

void Vst3Block::noteOff(int32_t offset, int16_t pitch, float velocity, int16_t channel) {
  vst3::Event event = {};
  event.sampleOffset = offset;
  event.type = vst3::kNoteOffEvent;
  event.noteOff = {channel, pitch, velocity, -1, 0.0f};
  events_.push_back(event);
}

void Vst3Block::point(vst3::ParamId id, int32_t offset, double value) {
  for (Queue& queue : queues_)
    if (queue.id == id) {
      queue.points.emplace_back(offset, value);
      return;
    }
  queues_.push_back({id, {{offset, value}}});
}

void Vst3Block::clear() {
  events_.clear();
  queues_.clear();
}

Vst3Instance::Vst3Instance(const Vst3Module& module) : handler_(new Handler), frame_(new Frame) {
  vst3::ClassInfo info = {};
  if (!module.audioClass(info)) {
    error_ = "the factory lists no audio module class";
    return;
  }
  void* object = nullptr;
  if (module.factory()->createInstance(info.cid, vst3::kIComponentIid.data(), &object) !=
          vst3::kResultOk ||
      object == nullptr) {
    error_ = "the factory made no component";
    return;
  }
  component_ = static_cast<vst3::IComponent*>(object);
  if (component_->initialize(nullptr) != vst3::kResultOk) {
    error_ = "the component refused to initialise";
    return;
  }
  if (component_->queryInterface(vst3::kIAudioProcessorIid.data(), &object) == vst3::kResultOk)
    processor_ = static_cast<vst3::IAudioProcessor*>(object);
  // A component that is its own controller is asked for it; a host would otherwise make the
  // controller class the component names.
  if (component_->queryInterface(vst3::kIEditControllerIid.data(), &object) == vst3::kResultOk)
    controller_ = static_cast<vst3::IEditController*>(object);
  if (processor_ == nullptr || controller_ == nullptr) {
    error_ = "the component is no processor or controller";
    return;
  }
  controller_->setComponentHandler(handler_);
  std::vector<uint8_t> state;
  if (saveState(state)) {
    MemoryStream stream(state);
    controller_->setComponentState(&stream);
  }
  news_.reserve(1 << 16);
}

Vst3Instance::~Vst3Instance() {
  closeEditor();
  if (component_ != nullptr) {
    stop();
    if (controller_ != nullptr) controller_->setComponentHandler(nullptr);
    for (vst3::FUnknown* object : held_)
      object->release();
    if (controller_ != nullptr) controller_->release();
    if (processor_ != nullptr) processor_->release();
    component_->terminate();
    component_->release();
  }
  delete frame_;
  delete handler_;
}

bool Vst3Instance::start(double sampleRate, int32_t maxFrames) {
  rate_ = sampleRate;
  maxFrames_ = maxFrames;
  vst3::SpeakerArrangement stereo = vst3::kStereoArrangement;
  if (processor_->setBusArrangements(nullptr, 0, &stereo, 1) != vst3::kResultTrue) return false;
  component_->activateBus(vst3::kAudio, vst3::kOutput, 0, 1);
  component_->activateBus(vst3::kEvent, vst3::kInput, 0, 1);
  vst3::ProcessSetup setup = {vst3::kRealtime, vst3::kSample32, maxFrames, sampleRate};
  if (processor_->setupProcessing(setup) != vst3::kResultOk) return false;
  if (rough_) {
    if (component_->setActive(1) != vst3::kResultOk) return false;
    component_->setActive(0);
  }
  if (component_->setActive(1) != vst3::kResultOk) return false;
  active_ = true;
  if (processor_->setProcessing(1) != vst3::kResultOk) return false;
  processing_ = true;
  return true;
}

void Vst3Instance::stop() {
  if (processing_) processor_->setProcessing(0);
  processing_ = false;
  if (active_) component_->setActive(0);
  active_ = false;
}

vst3::Result Vst3Instance::process(float* left, float* right, int32_t frames,
                                   const Vst3Block& block) {
  if (rough_) return processRoughly(left, right, frames, block);
  float* channels[2] = {left, right};
  vst3::AudioBusBuffers output = {};
  output.numChannels = 2;
  output.channelBuffers32 = channels;
  vst3::ProcessData data = {};
  data.processMode = vst3::kRealtime;
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = frames;
  data.numOutputs = 1;
  data.outputs = &output;
  std::vector<vst3::Event> events = block.events_;
  return processWith(data, block, events);
}

vst3::Result Vst3Instance::processWith(vst3::ProcessData& data, const Vst3Block& block,
                                       std::vector<vst3::Event>& events) {
  HostEvents eventList(events);
  HostChanges in;
  for (const Vst3Block::Queue& queue : block.queues_)
    in.add(queue.id, queue.points);
  HostChanges out(kQueueRoom);
  data.inputEvents = &eventList;
  data.inputParameterChanges = &in;
  data.outputParameterChanges = &out;
  if (bracket_ != nullptr) bracket_(true);
  const vst3::Result result = processor_->process(data);
  if (bracket_ != nullptr) bracket_(false);
  out.collect(news_);
  return result;
}

vst3::Result Vst3Instance::processRoughly(float* left, float* right, int32_t frames,
                                          const Vst3Block& block) {
  if (processing_ && ++roughBlocks_ % kRoughReloadEvery == 0) {
    std::vector<uint8_t> state;
    if (saveState(state)) loadState(state, kRoughPiece);
  }
  if (processing_ && roughBlocks_ % kRoughRestartEvery == 0) {
    processor_->setProcessing(0);
    processor_->setProcessing(1);
  }
  std::vector<vst3::Event> events;
  events.reserve(kRoughStrays + block.events_.size());
  for (size_t k = 0; k < kRoughStrays; ++k) {
    vst3::Event stray;
    std::memset(&stray, kGarbage, sizeof stray);
    stray.busIndex = 0;
    stray.sampleOffset = 0;
    stray.flags = 0;
    stray.type = kPolyPressureEvent;
    events.push_back(stray);
  }
  events.insert(events.end(), block.events_.begin(), block.events_.end());
  const size_t stride = size_t(frames) + kRoughMisalignment + 2;
  float* audio = garbage<float>((2 * stride + kRoughMisalignment) * sizeof(float));
  auto** channels = garbage<float*>(2 * sizeof(float*));
  auto* output = garbage<vst3::AudioBusBuffers>(sizeof(vst3::AudioBusBuffers));
  auto* data = garbage<vst3::ProcessData>(sizeof(vst3::ProcessData));
  channels[0] = audio + kRoughMisalignment;
  channels[1] = audio + kRoughMisalignment + stride;
  output->numChannels = 2;
  output->channelBuffers32 = channels;
  data->processMode = vst3::kRealtime;
  data->symbolicSampleSize = vst3::kSample32;
  data->numSamples = frames;
  data->numInputs = 0;
  data->numOutputs = 1;
  data->inputs = nullptr;
  data->outputs = output;
  data->outputEvents = nullptr;
  data->processContext = nullptr;
  const vst3::Result result = processWith(*data, block, events);
  std::memcpy(left, channels[0], size_t(frames) * sizeof(float));
  std::memcpy(right, channels[1], size_t(frames) * sizeof(float));
  std::free(data);
  std::free(output);
  std::free(channels);
  std::free(audio);
  return result;
}

std::string Vst3Instance::title(vst3::ParamId id) const {
  for (int32_t k = 0; k < controller_->getParameterCount(); ++k) {
    vst3::ParameterInfo info;
    if (controller_->getParameterInfo(k, info) == vst3::kResultOk && info.id == id)
      return narrowText(info.title);
  }
  return "(none)";
}

std::string Vst3Instance::valueText(vst3::ParamId id, double normalized) const {
  vst3::String128 text;
  std::memset(text, kGarbage, sizeof text);
  if (controller_->getParamStringByValue(id, normalized, text) != vst3::kResultOk)
    return "(refused)";
  return narrowText(text);
}

bool Vst3Instance::textValue(vst3::ParamId id, const std::string& text, double& normalized) const {
  std::u16string wide = widenText(text);
  return controller_->getParamValueByString(id, wide.data(), normalized) == vst3::kResultOk;
}

bool Vst3Instance::saveState(std::vector<uint8_t>& bytes) const {
  MemoryStream stream;
  if (component_->getState(&stream) != vst3::kResultOk) return false;
  bytes = stream.bytes();
  return true;
}

bool Vst3Instance::loadState(const std::vector<uint8_t>& bytes, size_t piece) const {
  MemoryStream stream(bytes, piece);
  if (component_->setState(&stream) != vst3::kResultOk) return false;
  MemoryStream again(bytes, piece);
  return controller_->setComponentState(&again) == vst3::kResultOk;
}

int Vst3Instance::restarts() const {
  return handler_->restarts;
}

const std::vector<Vst3Edit>& Vst3Instance::edits() const {
  return handler_->edits;
}

void Vst3Instance::clearEdits() {
  handler_->edits.clear();
}

int Vst3Instance::dirtyMarks() const {
  return handler_->dirtyMarks;
}

bool Vst3Instance::openEditor(uintptr_t parent) {
#if defined(_WIN32)
  const char* type = vst3::kPlatformTypeHwnd;
#else
  const char* type = vst3::kPlatformTypeX11EmbedWindowId;
#endif
  if (view_ != nullptr) return false;
  view_ = controller_->createView(vst3::kEditorViewName);
  if (view_ == nullptr) return false;
  vst3::ViewRect size = {};
  if (view_->isPlatformTypeSupported(type) != vst3::kResultTrue ||
      view_->setFrame(frame_) != vst3::kResultOk || view_->getSize(&size) != vst3::kResultOk ||
      view_->attached(reinterpret_cast<void*>(parent), type) != vst3::kResultOk) {
    closeEditor();
    return false;
  }
  return true;
}

void Vst3Instance::closeEditor() {
  if (view_ == nullptr) return;
  view_->removed();
  view_->setFrame(nullptr);
  view_->release();
  view_ = nullptr;
}

void Vst3Instance::runTimers() {
  const std::vector<vst3::ITimerHandler*> timers = frame_->timers;
  for (vst3::ITimerHandler* timer : timers)
    timer->onTimer();
}

size_t Vst3Instance::timerCount() const {
  return frame_->timers.size();
}
