// The host side of the VST 2 binary interface: module loading, the host callback and the calls a
// workstation makes around playback. What the plug-in does with them is its own business.
#include "tools/host/vst_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// What a host reports before it has been told otherwise; the same as the plug-in's own defaults.
constexpr float kDefaultSampleRate = 44100.0f;
constexpr int32_t kDefaultBlockSize = 1024;
// Event lists up to this long need no memory on the audio thread.
constexpr size_t kInitialEventRoom = 256;
// Plug-ins write program names longer than the interface allows; give them room to do so.
constexpr size_t kNameRoom = 256;
// Rates above this cannot be a sample rate and would not convert to an integer answer.
constexpr float kLargestAnsweredRate = 1.0e9f;
constexpr const char* kLegacyEntryName = "main";
constexpr double kDefaultTempo = 120.0;
constexpr int32_t kBeatsPerBar = 4;
constexpr int32_t kBeatUnit = 4;
constexpr double kSecondsPerMinute = 60.0;

// What the host does and so says yes to when a plug-in asks (audioMasterCanDo); anything else
// gets 0, which plug-ins read as no.
constexpr const char* kHostCapabilities[] = {"sendVstEvents", "sendVstMidiEvent",
                                             "sendVstTimeInfo"};

// The host callback is a plain function shared by every effect, and during the entry point there
// is no effect record yet to find the host by. Each call into a plug-in therefore names its host
// here, on the calling thread, for the callbacks the plug-in makes from within that call.
thread_local HostedEffect* tCallingHost = nullptr;

class CallScope {
 public:
  explicit CallScope(HostedEffect* host) : previous_(tCallingHost) { tCallingHost = host; }
  ~CallScope() { tCallingHost = previous_; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  HostedEffect* previous_;
};

}  // namespace

PluginModule::PluginModule(const std::string& path) : library_(path) {
  if (!library_.ok()) {
    error_ = library_.error();
    return;
  }
  void* symbol = library_.symbol("VSTPluginMain");
  if (symbol == nullptr) {
    // Plug-ins built for older hosts export the same entry point only under this name.
    symbol = library_.symbol(kLegacyEntryName);
    if (symbol != nullptr) usesLegacyEntry_ = true;
  }
  if (symbol == nullptr) {
    error_ = path + ": exports no VSTPluginMain";
    return;
  }
  entry_ = reinterpret_cast<VstPluginMainProc>(symbol);
}

PluginModule::~PluginModule() = default;

HostedEffect::HostedEffect(const PluginModule& module, intptr_t hostVersion)
    : hostVersion_(hostVersion),
      sampleRate_(kDefaultSampleRate),
      blockSize_(kDefaultBlockSize),
      tempo_(kDefaultTempo) {
  if (!module.ok()) {
    error_ = module.error();
    return;
  }
  AEffect* effect = nullptr;
  {
    CallScope scope(this);
    effect = module.entry()(&HostedEffect::hostCallback);
  }
  if (effect == nullptr) {
    error_ = "the plug-in created no effect";
    return;
  }
  if (effect->magic != kEffectMagic) {
    // Not an effect record: nothing in it can be called, not even to close it.
    error_ = "the plug-in returned a record without the effect magic";
    return;
  }
  effect_ = effect;
  updateTimeInfo();
  reserveEvents(kInitialEventRoom);
  sizeAudioBuffers(kDefaultBlockSize);
}

HostedEffect::~HostedEffect() {
  if (effect_ == nullptr) return;
  suspend();
  dispatch(effClose);  // the plug-in deletes its object here
  effect_ = nullptr;
}

intptr_t HostedEffect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt) {
  if (effect_ == nullptr || effect_->dispatcher == nullptr) return 0;
  CallScope scope(this);
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void HostedEffect::start(float sampleRate, int32_t blockSize) {
  setHostTiming(sampleRate, blockSize);
  updateTimeInfo();
  sizeAudioBuffers(blockSize);
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
  dispatch(effSetBlockSize, 0, blockSize);
  resume();
}

void HostedEffect::suspend() {
  dispatch(effMainsChanged, 0, 0);
}

void HostedEffect::resume() {
  dispatch(effMainsChanged, 0, 1);
}

void HostedEffect::setHostTiming(float sampleRate, int32_t blockSize) {
  sampleRate_.store(sampleRate);
  blockSize_.store(blockSize);
}

void HostedEffect::setTransport(double tempo, bool playing) {
  tempo_ = tempo;
  playing_ = playing;
  updateTimeInfo();
}

void HostedEffect::updateTimeInfo() {
  const double rate = sampleRate_.load();
  VstTimeInfo info{};
  info.samplePos = double(framesProcessed_);
  info.sampleRate = rate;
  info.tempo = tempo_;
  info.timeSigNumerator = kBeatsPerBar;
  info.timeSigDenominator = kBeatUnit;
  info.flags = kVstTempoValid | kVstTimeSigValid;
  if (playing_) info.flags |= kVstTransportPlaying;
  if (rate > 0.0) {
    info.ppqPos = info.samplePos / rate * tempo_ / kSecondsPerMinute;
    info.barStartPos = std::floor(info.ppqPos / kBeatsPerBar) * kBeatsPerBar;
    info.flags |= kVstPpqPosValid | kVstBarsValid;
  }
  timeInfo_ = info;
}

void HostedEffect::reserveEvents(size_t count) {
  events_.reserve(count);
}

intptr_t HostedEffect::sendMidi(const std::vector<MidiMessage>& messages) {
  return sendMidi(messages.data(), messages.size());
}

intptr_t HostedEffect::sendMidi(const MidiMessage* messages, size_t count) {
  if (effect_ == nullptr) return 0;
  reserveEvents(count);
  return dispatch(effProcessEvents, 0, 0, events_.set(messages, count).get());
}

void HostedEffect::sizeAudioBuffers(int32_t frames) {
  if (effect_ == nullptr) return;
  const size_t length = static_cast<size_t>(std::max(frames, int32_t{0}));
  const size_t inputs = static_cast<size_t>(std::max(effect_->numInputs, int32_t{0}));
  const size_t outputs = static_cast<size_t>(std::max(effect_->numOutputs, int32_t{2}));
  if (silentInput_.size() < length) silentInput_.resize(length);
  if (inputPointers_.size() < inputs) inputPointers_.resize(inputs);
  if (outputPointers_.size() < outputs) outputPointers_.resize(outputs);
  const size_t spare = (outputs - 2) * length;
  if (spareOutputs_.size() < spare) spareOutputs_.resize(spare);
}

void HostedEffect::process(float** outputs, int32_t frames) {
  if (effect_ == nullptr || effect_->processReplacing == nullptr) return;
  sizeAudioBuffers(frames);
  // A plug-in may use its inputs as scratch; each block starts them silent again.
  if (frames > 0 && !inputPointers_.empty()) {
    std::fill_n(silentInput_.begin(), frames, 0.0f);
  }
  std::fill(inputPointers_.begin(), inputPointers_.end(), silentInput_.data());
  updateTimeInfo();
  CallScope scope(this);
  effect_->processReplacing(effect_, inputPointers_.data(), outputs, frames);
  if (frames > 0) framesProcessed_ += frames;
}

void HostedEffect::renderStereo(float* left, float* right, int32_t frames, int32_t blockSize) {
  if (effect_ == nullptr || blockSize <= 0 || effect_->numOutputs <= 0) return;
  for (int32_t done = 0; done < frames;) {
    const int32_t length = std::min(blockSize, frames - done);
    sizeAudioBuffers(length);
    outputPointers_[0] = left + done;
    outputPointers_[1] = right + done;
    for (size_t k = 2; k < outputPointers_.size(); ++k) {
      outputPointers_[k] = spareOutputs_.data() + (k - 2) * static_cast<size_t>(length);
    }
    process(outputPointers_.data(), length);
    if (effect_->numOutputs == 1) std::copy_n(left + done, length, right + done);
    done += length;
  }
}

std::string HostedEffect::programName() {
  char name[kNameRoom] = {};
  dispatch(effGetProgramName, 0, 0, name);
  name[kNameRoom - 1] = '\0';
  return name;
}

std::string HostedEffect::programNameIndexed(int32_t index) {
  char name[kNameRoom] = {};
  dispatch(effGetProgramNameIndexed, index, 0, name);
  name[kNameRoom - 1] = '\0';
  return name;
}

void HostedEffect::setProgram(int32_t program) {
  dispatch(effSetProgram, 0, program);
}

int32_t HostedEffect::hostCalls(int32_t opcode) const {
  if (opcode < 0 || static_cast<size_t>(opcode) >= kCountedOpcodes) return 0;
  return hostCalls_[static_cast<size_t>(opcode)].load(std::memory_order_relaxed);
}

intptr_t VST_CALL HostedEffect::hostCallback(AEffect* /*effect*/, int32_t opcode, int32_t index,
                                             intptr_t /*value*/, void* ptr, float opt) {
  HostedEffect* host = tCallingHost;
  // A call from a thread the host never entered the plug-in on: answer as a plain host would.
  if (host == nullptr) return opcode == audioMasterVersion ? kVstVersion : 0;
  return host->answerHost(opcode, index, ptr, opt);
}

std::vector<HostedEffect::ParameterNews> HostedEffect::parameterNews() const {
  std::lock_guard<std::mutex> hold(newsLock_);
  return news_;
}

void HostedEffect::clearParameterNews() {
  std::lock_guard<std::mutex> hold(newsLock_);
  news_.clear();
}

intptr_t HostedEffect::answerHost(int32_t opcode, int32_t index, void* ptr, float opt) {
  hostCallsTotal_.fetch_add(1, std::memory_order_relaxed);
  if (opcode >= 0 && static_cast<size_t>(opcode) < kCountedOpcodes) {
    hostCalls_[static_cast<size_t>(opcode)].fetch_add(1, std::memory_order_relaxed);
  }
  switch (opcode) {
    case audioMasterAutomate:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit: {
      {
        std::lock_guard<std::mutex> hold(newsLock_);
        news_.push_back({opcode, index, opt});
      }
      if (opcode == audioMasterAutomate && echoAutomation_.load())
        effect_->setParameter(effect_, index, opt);
      return 1;
    }
    case audioMasterVersion:
      return hostVersion_;
    case audioMasterGetSampleRate: {
      const float rate = sampleRate_.load();
      // The interface answers whole hertz.
      if (!(rate > 0.0f && rate < kLargestAnsweredRate)) return 0;
      return static_cast<intptr_t>(rate + 0.5f);
    }
    case audioMasterGetBlockSize:
      return blockSize_.load();
    case audioMasterGetTime:
      return reinterpret_cast<intptr_t>(&timeInfo_);
    case audioMasterCanDo: {
      if (ptr == nullptr) return 0;
      const char* asked = static_cast<const char*>(ptr);
      for (const char* capability : kHostCapabilities) {
        if (std::strcmp(asked, capability) == 0) return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}
