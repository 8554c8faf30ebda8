// The VST 3 door: each call of the component, processor and controller passed on to the
// instrument, the host's notes and parameter points placed at their sample offsets, the
// parameters normalised as the instrument's own values are.
#include "plugin/vst3/qor_vst3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/parameters.h"
#include "plugin/state_payload.h"
#include "plugin/vst3/editor_view.h"
#include "plugin/vst3/texts.h"

namespace {

// The instrument's settings as the VST 2 door starts it, so that both render alike.
constexpr float kStartRate = 44100.0f;
constexpr int32_t kStartBlock = 1024;
// Longer sub-blocks are cut by the block walk; a host's wish for more only costs memory.
constexpr int32_t kLongestEngineBlock = 65536;
// Parameter queues a block may carry that are walked in time order; a host sends one for each
// parameter it changes, so more than there are parameters are not expected.
constexpr int32_t kMostQueues = 2 * kVst3ParameterCount;

constexpr int32_t kLastProgram = kProgramCount - 1;
constexpr float kMidiSteps = 127.0f;
constexpr float kBendSteps = 16383.0f;
// Releases end when their envelopes do, at times the patch sets.
constexpr uint32_t kEndlessTail = 0xFFFFFFFFu;
constexpr int kSevenBits = 7;
constexpr int kDataBits = 0x7F;
constexpr int kLastKey = kMidiNoteCount - 1;
constexpr uint32_t kEveryParameter = (1u << kParameterCount) - 1;
constexpr double kHalf = 0.5;

const char kVendorUnitName[] = "Kestrune";
const char kProgramListName[] = "Programs";
const char kProgramParameterName[] = "Program";
const char kMainOutputName[] = "Output";
const char kNoteInputName[] = "Notes";

// The parameter whose field controller 20 or 21 writes.
int32_t patchFieldOf(int16_t controller) noexcept KESTRUNE_AUDIO_THREAD {
  return controller == kCcModLevel ? ParamModLevel : ParamEnvAttack;
}

// What a host is shown of controller 20 or 21 for the field the patch holds: the value that
// writes it, the smallest where several do and the nearest where none does, so that a host
// saving what it is shown and sending it back leaves the patch as it was.
int shownControllerValue(int16_t controller, float field) noexcept KESTRUNE_AUDIO_THREAD {
  int nearest = 0;
  float distance = std::fabs(float(controllerFieldValue(controller, 0)) - field);
  for (int value = 1; value <= int(kMidiSteps); ++value) {
    const float gap = std::fabs(float(controllerFieldValue(controller, value)) - field);
    if (gap < distance) {
      nearest = value;
      distance = gap;
    }
  }
  return nearest;
}

bool isTableParameter(vst3::ParamId id) {
  return id < vst3::ParamId(kParameterCount);
}

// A controller parameter's place among them, or -1.
int32_t controllerSlot(vst3::ParamId id) {
  if (id < kFirstControllerId || id >= vst3::ParamId(kVst3ParameterCount)) return -1;
  return int32_t(id - kFirstControllerId);
}

// The channel and controller number a controller parameter stands for.
void controllerOfSlot(int32_t slot, int& channel, int16_t& controller) {
  if (slot < kFirstChannelControllerCount) {
    channel = 0;
    controller = kFirstChannelControllers[slot];
    return;
  }
  const int32_t rest = slot - kFirstChannelControllerCount;
  channel = rest / kEveryChannelControllerCount;
  controller = kEveryChannelControllers[rest % kEveryChannelControllerCount];
}

// What a controller holds when the power comes on, as a normalised value.
float controllerDefault(int16_t controller) {
  switch (controller) {
    case vst3::kPitchBend:
      return float(kBendCentre) / kBendSteps;
    case kCcPan:
      return float(kPanCentre) / kMidiSteps;
    case kCcVolume:
    case kCcExpression:
      return 1.0f;
    default:
      return 0.0f;
  }
}

// The MIDI value a normalised value stands for: the nearest of steps + 1, a half going up, so
// that v / steps gives v back.
int midiValueOf(double normalized, float steps) {
  return int(float(std::clamp(normalized, 0.0, 1.0)) * steps + 0.5f);
}

// A table parameter's value as the host is shown it. A program may hold a field beyond the range
// its knob covers (a Times of 0, an LPF of 100 kHz), whose value reads back outside 0..1: the
// host is shown the range's nearer end, and that end written back changes nothing.
float shownValue(float normalised) {
  return normalised > 0.0f ? std::min(normalised, 1.0f) : 0.0f;
}

int32_t programOf(double normalized) {
  return int32_t(std::clamp(normalized, 0.0, 1.0) * kLastProgram + kHalf);
}

constexpr size_t kTextBytes = sizeof(vst3::String128) / sizeof(vst3::Utf16);

// The host's event list and parameter queues are read through the host's own functions, which
// the audio thread's checks cannot see into.
int32_t eventCount(vst3::IEventList* events) noexcept KESTRUNE_AUDIO_THREAD {
  if (events == nullptr) return 0;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  return events->getEventCount();
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}

bool eventAt(vst3::IEventList* events, int32_t index,
             vst3::Event& event) noexcept KESTRUNE_AUDIO_THREAD {
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  return events->getEvent(index, event) == vst3::kResultOk;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}

struct QueueWalk {
  vst3::IParamValueQueue* queue;
  vst3::ParamId id;
  int32_t next;
  int32_t count;
  int32_t offset;  // of the next point
  double value;
};

// The queue's next point, read ahead; false when it has no more.
bool readAhead(QueueWalk& walk) noexcept KESTRUNE_AUDIO_THREAD {
  while (walk.next < walk.count) {
    KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
    const bool read = walk.queue->getPoint(walk.next, walk.offset, walk.value) == vst3::kResultOk;
    KESTRUNE_AUDIO_THREAD_EXCEPTION_END
    if (read && std::isfinite(walk.value)) return true;
    ++walk.next;
  }
  return false;
}

// A value for the host at offset, in the block's output changes.
bool pushValue(vst3::IParameterChanges* out, vst3::ParamId id, double value,
               int32_t offset) noexcept KESTRUNE_AUDIO_THREAD {
  int32_t index = 0;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  vst3::IParamValueQueue* queue = out->addParameterData(id, index);
  if (queue == nullptr) return false;
  return queue->addPoint(offset, value, index) == vst3::kResultOk;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}

}  // namespace

qorVst3::qorVst3(EditorFactory createEditor)
    : instrument_(Instrument::Settings{kStartRate, kStartBlock}), createEditor_(createEditor) {
  for (int32_t slot = 0; slot < kControllerParameterCount; ++slot) {
    int channel = 0;
    int16_t controller = 0;
    controllerOfSlot(slot, channel, controller);
    controllerValues_[slot] = controllerDefault(controller);
  }
  instrument_.open(this);
  instrument_.suspendProcessing();
}

// The view holds the door, so no view is left when the door goes, and the editor is closed.
qorVst3::~qorVst3() {
  setComponentHandler(nullptr);
  editor_.reset();
  instrument_.release();
}

vst3::Result qorVst3::queryInterface(const char* iid, void** object) {
  if (object == nullptr) return vst3::kInvalidArgument;
  *object = nullptr;
  if (iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, vst3::kIPluginBaseIid) ||
      vst3::sameUid(iid, vst3::kIComponentIid))
    *object = static_cast<vst3::IComponent*>(this);
  else if (vst3::sameUid(iid, vst3::kIAudioProcessorIid))
    *object = static_cast<vst3::IAudioProcessor*>(this);
  else if (vst3::sameUid(iid, vst3::kIEditControllerIid))
    *object = static_cast<vst3::IEditController*>(this);
  else if (vst3::sameUid(iid, vst3::kIMidiMappingIid))
    *object = static_cast<vst3::IMidiMapping*>(this);
  else if (vst3::sameUid(iid, vst3::kIUnitInfoIid))
    *object = static_cast<vst3::IUnitInfo*>(this);
  else if (vst3::sameUid(iid, vst3::kIProcessContextRequirementsIid))
    *object = static_cast<vst3::IProcessContextRequirements*>(this);
  if (*object == nullptr) return vst3::kNoInterface;
  addRef();
  return vst3::kResultOk;
}

uint32_t qorVst3::addRef() {
  return references_.fetch_add(1) + 1;
}

uint32_t qorVst3::release() {
  const uint32_t left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

// The host initialises the object once as the component; a host that also initialises it as
// the controller it found there changes nothing.
vst3::Result qorVst3::initialize(vst3::FUnknown* /*context*/) {
  initialised_ = true;
  return vst3::kResultOk;
}

vst3::Result qorVst3::terminate() {
  if (active_) setActive(false);
  setComponentHandler(nullptr);
  initialised_ = false;
  return vst3::kResultOk;
}

// The controller is this object itself, which hosts find by asking the component for it.
vst3::Result qorVst3::getControllerClassId(char* /*classId*/) {
  return vst3::kNotImplemented;
}

vst3::Result qorVst3::setIoMode(int32_t /*mode*/) {
  return vst3::kResultOk;
}

// Buses: one event input of 16 channels and one stereo output, both main.
int32_t qorVst3::getBusCount(int32_t type, int32_t direction) {
  if (type == vst3::kAudio && direction == vst3::kOutput) return 1;
  if (type == vst3::kEvent && direction == vst3::kInput) return 1;
  return 0;
}

vst3::Result qorVst3::getBusInfo(int32_t type, int32_t direction, int32_t index,
                                 vst3::BusInfo& bus) {
  if (index != 0 || getBusCount(type, direction) == 0) return vst3::kInvalidArgument;
  bus = {};
  bus.mediaType = type;
  bus.direction = direction;
  bus.channelCount = type == vst3::kAudio ? 2 : kMidiChannelCount;
  widen(type == vst3::kAudio ? kMainOutputName : kNoteInputName, bus.name, kTextBytes);
  bus.busType = vst3::kMain;
  bus.flags = vst3::kDefaultActive;
  return vst3::kResultOk;
}

vst3::Result qorVst3::getRoutingInfo(vst3::RoutingInfo& in, vst3::RoutingInfo& out) {
  if (in.mediaType != vst3::kEvent || in.busIndex != 0) return vst3::kResultFalse;
  out = {vst3::kAudio, 0, -1};
  return vst3::kResultOk;
}

vst3::Result qorVst3::activateBus(int32_t type, int32_t direction, int32_t index,
                                  vst3::TBool /*state*/) {
  return index == 0 && getBusCount(type, direction) != 0 ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::Result qorVst3::setActive(vst3::TBool state) {
  if (state == 0) {
    processing_ = false;
    instrument_.suspendProcessing();
    active_ = false;
    return vst3::kResultOk;
  }
  if (!initialised_) return vst3::kNotInitialized;
  if (active_) return vst3::kResultOk;
  if (setupRate_ > 0.0) {
    instrument_.changeSampleRate(float(setupRate_));
    instrument_.changeBlockSize(std::min(setupBlock_, kLongestEngineBlock));
  }
  // No block runs yet: what sounded before the deactivation goes.
  instrument_.resetSound();
  processingAsked_ = false;
  active_ = true;
  return vst3::kResultOk;
}

// The component's state, read to its end through a stream that may give fewer bytes than asked.
vst3::Result qorVst3::loadSound(vst3::IBStream* state) {
  if (state == nullptr) return vst3::kInvalidArgument;
  // One byte more than ours: a longer stream is not ours either.
  unsigned char bytes[kStateBytes + 1];
  int32_t done = 0;
  while (done < int32_t(sizeof bytes)) {
    int32_t got = 0;
    const vst3::Result result = state->read(bytes + done, int32_t(sizeof bytes) - done, &got);
    if (got < 0 || got > int32_t(sizeof bytes) - done) return vst3::kResultFalse;
    if (got == 0) break;
    done += got;
    if (result != vst3::kResultOk) break;
  }
  if (!readStatePayload(instrument_, bytes, size_t(done))) return vst3::kResultFalse;
  // Opening a project, an undo, a copied track: every value may be another now.
  tellValuesMoved();
  return vst3::kResultOk;
}

vst3::Result qorVst3::saveSound(vst3::IBStream* state) {
  if (state == nullptr) return vst3::kInvalidArgument;
  unsigned char bytes[kStateBytes];
  if (!writeStatePayload(instrument_, bytes)) return vst3::kInternalError;
  int32_t done = 0;
  while (done < int32_t(kStateBytes)) {
    int32_t wrote = 0;
    const vst3::Result result = state->write(bytes + done, int32_t(kStateBytes) - done, &wrote);
    if (result != vst3::kResultOk || wrote <= 0 || wrote > int32_t(kStateBytes) - done)
      return vst3::kResultFalse;
    done += wrote;
  }
  return vst3::kResultOk;
}

// The processor: no audio input, one stereo output, single precision only.
vst3::Result qorVst3::setBusArrangements(vst3::SpeakerArrangement* /*inputs*/, int32_t inputCount,
                                         vst3::SpeakerArrangement* outputs, int32_t outputCount) {
  if (active_) return vst3::kResultFalse;
  const bool ours = inputCount == 0 && outputCount == 1 && outputs != nullptr &&
                    outputs[0] == vst3::kStereoArrangement;
  return ours ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::Result qorVst3::getBusArrangement(int32_t direction, int32_t index,
                                        vst3::SpeakerArrangement& arrangement) {
  if (direction != vst3::kOutput || index != 0) return vst3::kInvalidArgument;
  arrangement = vst3::kStereoArrangement;
  return vst3::kResultOk;
}

vst3::Result qorVst3::canProcessSampleSize(int32_t sampleSize) {
  return sampleSize == vst3::kSample32 ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::Result qorVst3::setupProcessing(vst3::ProcessSetup& setup) {
  if (active_) return vst3::kResultFalse;
  if (setup.symbolicSampleSize != vst3::kSample32 || !(setup.sampleRate > 0.0) ||
      !std::isfinite(setup.sampleRate) || setup.maxSamplesPerBlock <= 0)
    return vst3::kResultFalse;
  setupRate_ = setup.sampleRate;
  setupBlock_ = setup.maxSamplesPerBlock;
  return vst3::kResultOk;
}

vst3::Result qorVst3::setProcessing(vst3::TBool state) {
  processingAsked_ = true;
  if (state == 0) {
    processing_ = false;
    instrument_.suspendProcessing();
    return vst3::kResultOk;
  }
  if (!active_) return vst3::kNotInitialized;
  instrument_.resumeProcessing();
  processing_ = true;
  return vst3::kResultOk;
}

uint32_t qorVst3::getTailSamples() {
  return kEndlessTail;
}

vst3::Result qorVst3::process(vst3::ProcessData& data) noexcept {
  if (data.symbolicSampleSize != vst3::kSample32 || data.numSamples < 0)
    return vst3::kInvalidArgument;
  hostOut_ = data.outputParameterChanges;
  // A block of no frames carries parameter changes alone, also while processing is off.
  if (data.numSamples == 0) {
    applyChanges(data, 0);
    hostOut_ = nullptr;
    return vst3::kResultOk;
  }
  hostOut_ = nullptr;
  if (!processing_.load()) {
    if (!active_.load() || processingAsked_.load()) return vst3::kNotInitialized;
    instrument_.resumeProcessing();
    processing_ = true;
  }
  const vst3::AudioBusBuffers* output = data.numOutputs >= 1 ? data.outputs : nullptr;
  if (output == nullptr || output->numChannels < 2 || output->channelBuffers32 == nullptr ||
      output->channelBuffers32[0] == nullptr || output->channelBuffers32[1] == nullptr)
    return vst3::kInvalidArgument;
  hostOut_ = data.outputParameterChanges;
  instrument_.beginBlock(output->channelBuffers32, data.numSamples);
  applyChanges(data, data.numSamples);
  instrument_.endBlock();
  hostOut_ = nullptr;
  return vst3::kResultOk;
}

// Walks the block's events and parameter points together in time order, rendering up to each
// point before applying it; notes join the instrument's queue at their offsets. A host keeps each
// list in order; an event or point before one already placed, or past the block, is placed where
// the walk stands or at the block's end.
void qorVst3::applyChanges(vst3::ProcessData& data, int32_t frames) noexcept {
  QueueWalk walks[kMostQueues];
  int32_t queueCount = 0;
  if (data.inputParameterChanges != nullptr) {
    KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
    const int32_t given = data.inputParameterChanges->getParameterCount();
    for (int32_t q = 0; q < given && queueCount < kMostQueues; ++q) {
      vst3::IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
      if (queue == nullptr) continue;
      QueueWalk& walk = walks[queueCount];
      walk = {queue, queue->getParameterId(), 0, queue->getPointCount(), 0, 0.0};
      if (readAhead(walk)) ++queueCount;
    }
    KESTRUNE_AUDIO_THREAD_EXCEPTION_END
  }
  const int32_t events = frames > 0 ? eventCount(data.inputEvents) : 0;
  int32_t nextEvent = 0;
  vst3::Event event;
  bool eventAhead = false;
  int32_t latest = 0;
  for (;;) {
    while (!eventAhead && nextEvent < events)
      eventAhead = eventAt(data.inputEvents, nextEvent++, event);
    int32_t earliest = -1;
    for (int32_t q = 0; q < queueCount; ++q)
      if (walks[q].next < walks[q].count &&
          (earliest < 0 || walks[q].offset < walks[earliest].offset))
        earliest = q;
    if (!eventAhead && earliest < 0) break;
    // At one offset the parameter points come before the notes: a program or sound chosen
    // where a note starts is the one the note plays.
    if (eventAhead && (earliest < 0 || event.sampleOffset < walks[earliest].offset)) {
      latest = std::clamp(event.sampleOffset, latest, frames);
      applyEvent(event, latest);
      eventAhead = false;
      continue;
    }
    QueueWalk& walk = walks[earliest];
    latest = std::clamp(walk.offset, latest, frames);
    applyPoint(walk.id, walk.value, latest);
    ++walk.next;
    readAhead(walk);
  }
}

// Notes as the MIDI records the VST 2 door queues: velocity v / 127 gives v back.
void qorVst3::applyEvent(const vst3::Event& event, int32_t offset) noexcept {
  if (event.busIndex != 0) return;
  if (event.type == vst3::kNoteOnEvent) {
    const vst3::NoteOnEvent& note = event.noteOn;
    if (note.channel < 0 || note.channel >= kMidiChannelCount || note.pitch < 0 ||
        note.pitch > kLastKey || std::isnan(note.velocity))
      return;
    // Velocity 0 would end the note.
    const int velocity = std::max(midiValueOf(note.velocity, kMidiSteps), 1);
    instrument_.queueMidi(offset, uint8_t(kNoteOn | note.channel), uint8_t(note.pitch),
                          uint8_t(velocity));
  } else if (event.type == vst3::kNoteOffEvent) {
    const vst3::NoteOffEvent& note = event.noteOff;
    if (note.channel < 0 || note.channel >= kMidiChannelCount || note.pitch < 0 ||
        note.pitch > kLastKey || std::isnan(note.velocity))
      return;
    instrument_.queueMidi(offset, uint8_t(kNoteOff | note.channel), uint8_t(note.pitch),
                          uint8_t(midiValueOf(note.velocity, kMidiSteps)));
  }
}

// A point of a parameter queue: a table parameter or the program applied where the walk
// stands, a controller turned back into its MIDI message there.
void qorVst3::applyPoint(vst3::ParamId id, double value, int32_t offset) noexcept {
  const int32_t slot = controllerSlot(id);
  if (slot < 0) {
    if (!isTableParameter(id) && id != kVst3ProgramId) return;
    instrument_.renderTo(offset);
    changeFromProcess(id, value);
    return;
  }
  controllerValues_[slot] = float(std::clamp(value, 0.0, 1.0));
  int channel = 0;
  int16_t controller = 0;
  controllerOfSlot(slot, channel, controller);
  if (controller == vst3::kPitchBend) {
    const int bend = midiValueOf(value, kBendSteps);
    instrument_.queueMidi(offset, uint8_t(kPitchBend | channel), uint8_t(bend & kDataBits),
                          uint8_t(bend >> kSevenBits));
    return;
  }
  const uint8_t status = uint8_t(kControlChange | channel);
  const uint8_t data = uint8_t(midiValueOf(value, kMidiSteps));
  const uint32_t written = parametersWrittenByControllers();
  const bool writesPatch = controller == kCcModLevel || controller == kCcEnvAttack;
  if (!writesPatch) {
    instrument_.queueMidi(offset, status, uint8_t(controller), data);
    return;
  }
  // A controller that writes the patch: applied at its offset, the host is told there what it
  // moved. One at the value the host is shown for the field the patch holds is the host sending
  // it back (Ardour sends every parameter as it restores a session): it changes nothing.
  instrument_.renderTo(offset);
  float before[kParameterCount] = {};
  instrument_.readParameters(written, before);
  const int32_t field = patchFieldOf(controller);
  if (data == shownControllerValue(controller, parameterFieldAt(field, before[field]))) return;
  instrument_.queueMidi(offset, status, uint8_t(controller), data);
  instrument_.renderTo(offset);
  float after[kParameterCount] = {};
  instrument_.readParameters(written, after);
  uint32_t moved = 0;
  for (int32_t index = 0; index < kParameterCount; ++index)
    if (after[index] != before[index]) moved |= 1u << index;
  tellMoved(moved, false, offset);
}

void qorVst3::changeFromProcess(vst3::ParamId id, double value) noexcept {
  const double normalized = std::clamp(value, 0.0, 1.0);
  if (id == kVst3ProgramId) {
    // Every value moves, and a host that keeps showing the old ones would write them back into
    // the new sound.
    if (instrument_.playProgram(programOf(normalized))) tellMoved(kEveryParameter, true, 0);
    return;
  }
  const int32_t index = int32_t(id);
  float now[kParameterCount] = {};
  instrument_.readParameters(1u << index, now);
  // A host writing back what it read (automation in read mode, a project restored) changes
  // nothing.
  if (float(normalized) == shownValue(now[index])) return;
  instrument_.playParameter(index, float(normalized));
  tellMoved(parametersMovedWith(index) & ~(1u << index), false, 0);
}

// The values of the parameters named by which's bits (and the program's), as output changes at
// offset.
void qorVst3::tellMoved(uint32_t which, bool program, int32_t offset) noexcept {
  if (hostOut_ == nullptr) return;
  if (program) {
    const double value = double(instrument_.soundProgram()) / kLastProgram;
    if (!pushValue(hostOut_, kVst3ProgramId, value, offset)) return;
  }
  if (which == 0) return;
  float values[kParameterCount] = {};
  instrument_.readParameters(which, values);
  for (int32_t index = 0; index < kParameterCount; ++index) {
    if ((which & (1u << index)) == 0) continue;
    // A host out of room misses the rest.
    if (!pushValue(hostOut_, vst3::ParamId(index), shownValue(values[index]), offset)) return;
  }
}

void qorVst3::tellValuesMoved() {
  if (handler_ != nullptr) handler_->restartComponent(vst3::kParamValuesChanged);
}

// The controller.
vst3::Result qorVst3::setComponentState(vst3::IBStream* /*state*/) {
  // The component's state is this object's own, taken already.
  return vst3::kResultOk;
}

vst3::Result qorVst3::getParameterInfo(int32_t index, vst3::ParameterInfo& info) {
  if (index < 0 || index >= kVst3ParameterCount) return vst3::kInvalidArgument;
  info = {};
  info.id = vst3::ParamId(index);
  info.unitId = vst3::kRootUnitId;
  char text[kTextBytes] = {};
  if (isTableParameter(info.id)) {
    parameterDistinctName(index, text, sizeof text);
    widen(text, info.title, kTextBytes);
    widen(kParameters[index].name, info.shortTitle, kTextBytes);
    const std::string_view unit = Instrument::parameterUnit(index);
    std::memcpy(text, unit.data(), std::min(unit.size(), sizeof text - 1));
    text[std::min(unit.size(), sizeof text - 1)] = '\0';
    widen(text, info.units, kTextBytes);
    if (parameterIsStepped(index))
      info.stepCount =
          int32_t(Instrument::parameterHighest(index) - Instrument::parameterLowest(index));
    info.defaultNormalizedValue = parameterDefault(index);
    info.flags = vst3::ParameterInfo::kCanAutomate;
    if (Instrument::parameterNamesSteps(index)) info.flags |= vst3::ParameterInfo::kIsList;
    return vst3::kResultOk;
  }
  if (info.id == kVst3ProgramId) {
    widen(kProgramParameterName, info.title, kTextBytes);
    widen(kProgramParameterName, info.shortTitle, kTextBytes);
    info.stepCount = kLastProgram;
    info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList |
                 vst3::ParameterInfo::kIsProgramChange;
    return vst3::kResultOk;
  }
  int channel = 0;
  int16_t controller = 0;
  const int32_t slot = controllerSlot(info.id);
  controllerOfSlot(slot, channel, controller);
  if (controller == vst3::kPitchBend) {
    std::snprintf(text, sizeof text, "Pitch Bend %d", channel + 1);
    info.stepCount = int32_t(kBendSteps);
  } else {
    std::snprintf(text, sizeof text, "CC %d %d", int(controller), channel + 1);
    info.stepCount = int32_t(kMidiSteps);
  }
  widen(text, info.title, kTextBytes);
  widen(text, info.shortTitle, kTextBytes);
  info.defaultNormalizedValue = controllerDefault(controller);
  info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsHidden;
  return vst3::kResultOk;
}

vst3::Result qorVst3::getParamStringByValue(vst3::ParamId id, double normalized,
                                            vst3::String128 text) {
  if (text == nullptr || !std::isfinite(normalized)) return vst3::kInvalidArgument;
  char shown[kTextBytes] = {};
  if (isTableParameter(id)) {
    const int32_t index = int32_t(id);
    if (!instrument_.fieldText(
            index, Instrument::shownField(index, float(std::clamp(normalized, 0.0, 1.0))), shown,
            sizeof shown))
      return vst3::kResultFalse;
  } else if (id == kVst3ProgramId) {
    instrument_.programName(programOf(normalized), shown);
  } else if (controllerSlot(id) >= 0) {
    std::snprintf(shown, sizeof shown, "%d", int(normalizedParamToPlain(id, normalized)));
  } else {
    return vst3::kInvalidArgument;
  }
  widen(shown, text, kTextBytes);
  return vst3::kResultOk;
}

vst3::Result qorVst3::getParamValueByString(vst3::ParamId id, vst3::Utf16* text,
                                            double& normalized) {
  char narrowed[kTextBytes] = {};
  if (text == nullptr || !narrow(text, narrowed, sizeof narrowed)) return vst3::kResultFalse;
  double value = 0.0;
  if (isTableParameter(id)) {
    if (!instrument_.fieldOfText(int32_t(id), narrowed, value)) return vst3::kResultFalse;
    normalized = parameterPositionOf(int32_t(id), float(value));
    return vst3::kResultOk;
  }
  if (id == kVst3ProgramId) {
    for (int32_t program = 0; program < kProgramCount; ++program) {
      char name[kPatchNameBytes + 1];
      if (instrument_.programName(program, name) && name[0] != '\0' &&
          std::strcmp(name, narrowed) == 0) {
        normalized = double(program) / kLastProgram;
        return vst3::kResultOk;
      }
    }
  } else if (controllerSlot(id) < 0) {
    return vst3::kInvalidArgument;
  }
  if (!Instrument::numberOfText(narrowed, {}, value)) return vst3::kResultFalse;
  normalized = plainParamToNormalized(id, value);
  return vst3::kResultOk;
}

double qorVst3::normalizedParamToPlain(vst3::ParamId id, double normalized) {
  normalized = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
  if (isTableParameter(id)) return Instrument::shownField(int32_t(id), float(normalized));
  if (id == kVst3ProgramId) return programOf(normalized);
  const int32_t slot = controllerSlot(id);
  if (slot < 0) return 0.0;
  int channel = 0;
  int16_t controller = 0;
  controllerOfSlot(slot, channel, controller);
  return midiValueOf(normalized, controller == vst3::kPitchBend ? kBendSteps : kMidiSteps);
}

double qorVst3::plainParamToNormalized(vst3::ParamId id, double plain) {
  if (!std::isfinite(plain)) return 0.0;
  if (isTableParameter(id)) {
    double field = 0.0;
    Instrument::hostField(int32_t(id), plain, field);
    return parameterPositionOf(int32_t(id), float(field));
  }
  if (id == kVst3ProgramId)
    return Instrument::nearestStep(std::clamp(plain, 0.0, double(kLastProgram))) / kLastProgram;
  const int32_t slot = controllerSlot(id);
  if (slot < 0) return 0.0;
  int channel = 0;
  int16_t controller = 0;
  controllerOfSlot(slot, channel, controller);
  const double steps = controller == vst3::kPitchBend ? kBendSteps : kMidiSteps;
  return Instrument::nearestStep(std::clamp(plain, 0.0, steps)) / steps;
}

double qorVst3::getParamNormalized(vst3::ParamId id) {
  if (isTableParameter(id)) return shownValue(instrument_.parameterValue(int32_t(id)));
  if (id == kVst3ProgramId) return double(instrument_.currentProgram()) / kLastProgram;
  const int32_t slot = controllerSlot(id);
  if (slot < 0) return 0.0;
  int channel = 0;
  int16_t controller = 0;
  controllerOfSlot(slot, channel, controller);
  if (controller != kCcModLevel && controller != kCcEnvAttack)
    return double(controllerValues_[slot].load());
  const int32_t field = patchFieldOf(controller);
  const float held = parameterFieldAt(field, instrument_.parameterValue(field));
  return double(shownControllerValue(controller, held)) / kMidiSteps;
}

// The host's view of a value, which for this object is the instrument's own. While processing
// runs the host sends each change through process as well, where it lands at its offset; a view
// update arriving after it (the host echoing what it sent, or lagging behind automation) would
// write an older value back, so it changes nothing then. Otherwise it is the change itself, and a
// value the instrument holds already changes nothing.
vst3::Result qorVst3::setParamNormalized(vst3::ParamId id, double normalized) {
  if (!std::isfinite(normalized)) return vst3::kInvalidArgument;
  normalized = std::clamp(normalized, 0.0, 1.0);
  if (processing_.load() && (isTableParameter(id) || id == kVst3ProgramId)) return vst3::kResultOk;
  if (isTableParameter(id)) {
    if (float(normalized) != shownValue(instrument_.parameterValue(int32_t(id))))
      instrument_.changeParameter(int32_t(id), float(normalized));
    return vst3::kResultOk;
  }
  if (id == kVst3ProgramId) {
    const int32_t program = programOf(normalized);
    if (program != instrument_.currentProgram()) instrument_.selectProgram(program);
    return vst3::kResultOk;
  }
  const int32_t slot = controllerSlot(id);
  if (slot < 0) return vst3::kInvalidArgument;
  controllerValues_[slot] = float(normalized);
  return vst3::kResultOk;
}

vst3::Result qorVst3::setComponentHandler(vst3::IComponentHandler* handler) {
  if (handler == handler_) return vst3::kResultOk;
  if (handler != nullptr) handler->addRef();
  if (handler2_ != nullptr) handler2_->release();
  handler2_ = nullptr;
  if (handler_ != nullptr) handler_->release();
  handler_ = handler;
  void* second = nullptr;
  if (handler_ != nullptr &&
      handler_->queryInterface(vst3::kIComponentHandler2Iid.data(), &second) == vst3::kResultOk)
    handler2_ = static_cast<vst3::IComponentHandler2*>(second);
  return vst3::kResultOk;
}

// One view at a time shows the one editor.
vst3::IPlugView* qorVst3::createView(vst3::TextId name) {
  if (name == nullptr || std::strcmp(name, vst3::kEditorViewName) != 0) return nullptr;
  if (createEditor_ == nullptr || view_ != nullptr) return nullptr;
  if (editor_ == nullptr) editor_ = createEditor_(instrument_);
  if (editor_ == nullptr) return nullptr;
  qorVst3View* view = new (std::nothrow) qorVst3View(*this, *editor_);
  view_ = view;
  return view;
}

void qorVst3::viewGone(const void* view) {
  if (view == view_) view_ = nullptr;
}

// The editor's changes: the host records them as the user's edits and sends them back through
// process, where the instrument holds them already and they change nothing.
void qorVst3::beginGesture(int32_t index) {
  if (handler_ != nullptr) handler_->beginEdit(vst3::ParamId(index));
}

// The value told is the one the controller answers from now on (the knob's position as the
// field it wrote reads back), so that the host's record and its view agree.
void qorVst3::editedValue(int32_t index, float /*value*/) {
  if (handler_ != nullptr)
    handler_->performEdit(vst3::ParamId(index), shownValue(instrument_.parameterValue(index)));
}

void qorVst3::endGesture(int32_t index) {
  if (handler_ != nullptr) handler_->endEdit(vst3::ParamId(index));
}

void qorVst3::parametersMoved() {
  tellValuesMoved();
}

void qorVst3::patchEdited() {
  if (handler2_ != nullptr) handler2_->setDirty(1);
}

// The MIDI controllers the engine reads, each on its hidden parameter.
vst3::Result qorVst3::getMidiControllerAssignment(int32_t busIndex, int16_t channel,
                                                  int16_t controller, vst3::ParamId& id) {
  if (busIndex != 0 || channel < 0 || channel >= kMidiChannelCount) return vst3::kResultFalse;
  if (channel == 0)
    for (int32_t k = 0; k < kFirstChannelControllerCount; ++k)
      if (kFirstChannelControllers[k] == controller) {
        id = kFirstControllerId + vst3::ParamId(k);
        return vst3::kResultTrue;
      }
  for (int32_t k = 0; k < kEveryChannelControllerCount; ++k)
    if (kEveryChannelControllers[k] == controller) {
      id = kFirstControllerId +
           vst3::ParamId(kFirstChannelControllerCount + channel * kEveryChannelControllerCount + k);
      return vst3::kResultTrue;
    }
  return vst3::kResultFalse;
}

// Units and the program list.
vst3::Result qorVst3::getUnitInfo(int32_t index, vst3::UnitInfo& info) {
  if (index != 0) return vst3::kInvalidArgument;
  info = {};
  info.id = vst3::kRootUnitId;
  info.parentUnitId = vst3::kNoParentUnitId;
  widen(kVendorUnitName, info.name, kTextBytes);
  info.programListId = kProgramListId;
  return vst3::kResultOk;
}

vst3::Result qorVst3::getProgramListInfo(int32_t index, vst3::ProgramListInfo& info) {
  if (index != 0) return vst3::kInvalidArgument;
  info = {};
  info.id = kProgramListId;
  widen(kProgramListName, info.name, kTextBytes);
  info.programCount = kProgramCount;
  return vst3::kResultOk;
}

vst3::Result qorVst3::getProgramName(vst3::ProgramListId list, int32_t program,
                                     vst3::String128 name) {
  char text[kPatchNameBytes + 1] = {};
  if (list != kProgramListId || name == nullptr || !instrument_.programName(program, text))
    return vst3::kInvalidArgument;
  widen(text, name, kTextBytes);
  return vst3::kResultOk;
}

vst3::Result qorVst3::getProgramInfo(vst3::ProgramListId /*list*/, int32_t /*program*/,
                                     const char* /*attribute*/, vst3::String128 /*value*/) {
  return vst3::kResultFalse;
}

vst3::Result qorVst3::hasProgramPitchNames(vst3::ProgramListId /*list*/, int32_t /*program*/) {
  return vst3::kResultFalse;
}

vst3::Result qorVst3::getProgramPitchName(vst3::ProgramListId /*list*/, int32_t /*program*/,
                                          int16_t /*pitch*/, vst3::String128 /*name*/) {
  return vst3::kResultFalse;
}

vst3::Result qorVst3::selectUnit(vst3::UnitId unit) {
  return unit == vst3::kRootUnitId ? vst3::kResultOk : vst3::kInvalidArgument;
}

vst3::Result qorVst3::getUnitByBus(int32_t /*type*/, int32_t /*direction*/, int32_t /*busIndex*/,
                                   int32_t /*channel*/, vst3::UnitId& unit) {
  unit = vst3::kRootUnitId;
  return vst3::kResultOk;
}

vst3::Result qorVst3::setUnitProgramData(int32_t /*listOrUnit*/, int32_t /*program*/,
                                         vst3::IBStream* /*data*/) {
  return vst3::kNotImplemented;
}
