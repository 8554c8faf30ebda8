// The CLAP door: each call of the plug-in record and its extensions passed on to the instrument,
// the host's events placed at their frames, the parameters in the units the display shows.
#include "plugin/clap/qor_clap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "clap/preset_discovery.h"
#include "engine/parameters.h"
#include "plugin/bounded_text.h"
#include "plugin/state_payload.h"

namespace {

// The instrument's settings as the VST 2 door starts it, so that both render alike.
constexpr float kStartRate = 44100.0f;
constexpr int32_t kStartBlock = 1024;
// Longer sub-blocks are cut by the block walk; a host's wish for more only costs memory.
constexpr uint32_t kLongestEngineBlock = 65536;

constexpr uint32_t kEditorTimerMs = 30;

constexpr int kLastKey = kMidiNoteCount - 1;
constexpr int kLastChannel = kMidiChannelCount - 1;
constexpr double kMidiSteps = 127.0;
constexpr int kWildcard = -1;
constexpr uint32_t kEveryParameter = (1u << kParameterCount) - 1;
// A program named like no other is listed by its name; else its number leads, in this many digits.
constexpr int kProgramDigits = 3;
constexpr size_t kProgramTextBytes = kProgramDigits + 1 + kPatchNameBytes + 1;

const char kMainOutputName[] = "Output";
const char kNoteInputName[] = "Notes";
const char kProgramParameterName[] = "Program";

bool namesItsSteps(clap_id id) {
  return Instrument::parameterNamesSteps(int32_t(id));
}

double lowestOf(clap_id id) {
  return id == kProgramParameterId ? 0.0 : Instrument::parameterLowest(int32_t(id));
}

double highestOf(clap_id id) {
  return id == kProgramParameterId ? kProgramCount - 1 : Instrument::parameterHighest(int32_t(id));
}

bool isStepped(clap_id id) {
  return id == kProgramParameterId || parameterIsStepped(int32_t(id));
}

// A host's value as the parameter takes it; the program as a stepped parameter of the bank.
bool confined(clap_id id, double value, double& out) {
  if (id != kProgramParameterId) return Instrument::hostField(int32_t(id), value, out);
  if (!std::isfinite(value)) return false;
  out = Instrument::nearestStep(std::clamp(value, lowestOf(id), highestOf(id)));
  return true;
}

bool parseProgram(const char* text, int32_t& program) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (*end != '\0' || number < 0 || number >= kProgramCount) return false;
  program = int32_t(number);
  return true;
}

// The host's event list is read through the host's own functions, which the audio thread's checks
// cannot see into.
uint32_t hostEventCount(const clap_input_events_t* in) noexcept KESTRUNE_AUDIO_THREAD {
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  return in != nullptr && in->size != nullptr ? in->size(in) : 0;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}

// The list's event at index when it is one of the core events, else nullptr.
const clap_event_header_t* coreEventAt(const clap_input_events_t* in,
                                       uint32_t index) noexcept KESTRUNE_AUDIO_THREAD {
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  const clap_event_header_t* header = in->get(in, index);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
  return header != nullptr && header->space_id == kClapCoreEventSpace ? header : nullptr;
}

// The event as a parameter value, or nullptr when it is another event or too short to be one.
const clap_event_param_value_t* asParamValue(const clap_event_header_t& header) noexcept
    KESTRUNE_AUDIO_THREAD {
  if (header.type != kClapEventParamValue || header.size < sizeof(clap_event_param_value_t))
    return nullptr;
  return reinterpret_cast<const clap_event_param_value_t*>(&header);
}

// A value of the whole patch's parameter id, told at frame time.
bool pushValue(const clap_output_events_t* out, clap_id id, double value,
               uint32_t time) noexcept KESTRUNE_AUDIO_THREAD {
  clap_event_param_value_t event = {};
  event.header = {sizeof event, time, kClapCoreEventSpace, kClapEventParamValue, 0};
  event.param_id = id;
  event.note_id = kWildcard;
  event.port_index = kWildcard;
  event.channel = kWildcard;
  event.key = kWildcard;
  event.value = value;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  const bool pushed = out->try_push(out, &event.header);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
  return pushed;
}

}  // namespace

qorClap::qorClap(const clap_host_t* host, EditorFactory createEditor)
    : instrument_(Instrument::Settings{kStartRate, kStartBlock}),
      plugin_{&kKestruneClapDescriptor,
              this,
              &init,
              &destroy,
              &activate,
              &deactivate,
              &startProcessing,
              &stopProcessing,
              &reset,
              &process,
              &extension,
              &onMainThread},
      host_(host),
      createEditor_(createEditor) {
  instrument_.open(this);
  instrument_.suspendProcessing();
}

qorClap::~qorClap() {
  closeEditor();
  instrument_.release();
}

bool qorClap::init(const clap_plugin_t* plugin) {
  qorClap& self = of(plugin);
  if (self.initialised_) return false;
  self.initialised_ = true;
  if (self.host_->get_extension != nullptr) {
    self.hostParams_ = static_cast<const clap_host_params_t*>(
        self.host_->get_extension(self.host_, kClapExtParams));
    self.hostTimers_ = static_cast<const clap_host_timer_support_t*>(
        self.host_->get_extension(self.host_, kClapExtTimerSupport));
    self.hostState_ =
        static_cast<const clap_host_state_t*>(self.host_->get_extension(self.host_, kClapExtState));
  }
  return true;
}

void qorClap::destroy(const clap_plugin_t* plugin) {
  qorClap* self = &of(plugin);
  if (self->active_) deactivate(plugin);
  delete self;
}

bool qorClap::activate(const clap_plugin_t* plugin, double rate, uint32_t /*minFrames*/,
                       uint32_t maxFrames) {
  qorClap& self = of(plugin);
  if (!self.initialised_ || self.active_) return false;
  if (!(rate > 0.0) || !std::isfinite(rate) || maxFrames == 0) return false;
  self.instrument_.changeSampleRate(float(rate));
  self.instrument_.changeBlockSize(int32_t(std::min(maxFrames, kLongestEngineBlock)));
  // No block runs yet: what sounded before the deactivation goes.
  self.instrument_.resetSound();
  self.active_ = true;
  return true;
}

void qorClap::deactivate(const clap_plugin_t* plugin) {
  qorClap& self = of(plugin);
  if (!self.active_) return;
  self.processing_ = false;
  self.instrument_.suspendProcessing();
  self.active_ = false;
}

bool qorClap::startProcessing(const clap_plugin_t* plugin) {
  qorClap& self = of(plugin);
  if (!self.active_) return false;
  self.instrument_.resumeProcessing();
  self.processing_ = true;
  return true;
}

void qorClap::stopProcessing(const clap_plugin_t* plugin) {
  qorClap& self = of(plugin);
  self.processing_ = false;
  self.instrument_.suspendProcessing();
}

void qorClap::reset(const clap_plugin_t* plugin) noexcept {
  of(plugin).instrument_.resetSound();
}

clap_process_status qorClap::process(const clap_plugin_t* plugin,
                                     const clap_process_t* block) noexcept {
  qorClap& self = of(plugin);
  if (block == nullptr || !self.processing_.load()) return kClapProcessError;
  const clap_audio_buffer_t* output =
      block->audio_outputs_count >= 1 ? block->audio_outputs : nullptr;
  if (output == nullptr || output->data32 == nullptr || output->channel_count < 2 ||
      output->data32[0] == nullptr || output->data32[1] == nullptr)
    return kClapProcessError;
  if (block->frames_count > uint32_t(INT32_MAX)) return kClapProcessError;
  // The editor's news stands at the block's start, before what the events move: the host takes
  // output events in time order.
  self.sendEditorNotes(block->out_events);
  self.hostOut_ = block->out_events;
  self.applyEvents(block->in_events, output, int32_t(block->frames_count));
  self.hostOut_ = nullptr;
  self.askForMainThread();
  return kClapProcessContinue;
}

// Once for each program change: the host re-reads the values from its main thread.
void qorClap::askForMainThread() noexcept {
  if (!programMoved_ || host_->request_callback == nullptr) return;
  programMoved_ = false;
  // The host's own call, which the interface requires to be safe on its audio thread.
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  host_->request_callback(host_);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}

// Walks the host's events in their order, rendering up to each parameter change, choke and
// controller before applying it; notes and other MIDI join the instrument's queue at their
// offsets, as the VST 2 door queues a list. An event before one already placed, or past the
// block, is placed where the walk stands or at the block's end.
void qorClap::applyEvents(const clap_input_events_t* in, const clap_audio_buffer_t* output,
                          int32_t frames) noexcept {
  instrument_.beginBlock(output->data32, frames);
  int32_t latest = 0;
  const uint32_t count = hostEventCount(in);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* header = coreEventAt(in, i);
    if (header == nullptr) continue;
    latest = std::clamp(int32_t(std::min(header->time, uint32_t(frames))), latest, frames);
    if (header->type == kClapEventParamValue) {
      const clap_event_param_value_t* value = asParamValue(*header);
      if (value == nullptr) continue;
      instrument_.renderTo(latest);
      applyParameter(*value, uint32_t(latest));
      continue;
    }
    queueNote(*header, latest);
  }
  instrument_.endBlock();
}

// Notes and MIDI as the MIDI records the VST 2 door queues.
bool qorClap::queueNote(const clap_event_header_t& header, int32_t offset) noexcept {
  uint8_t records[kMidiChannelCount][3];
  int count = 0;
  bool controller = false;
  if (header.type == kClapEventMidi) {
    if (header.size < sizeof(clap_event_midi_t)) return false;
    const auto& midi = reinterpret_cast<const clap_event_midi_t&>(header);
    if (midi.port_index != 0) return false;
    std::memcpy(records[count++], midi.data, sizeof midi.data);
    controller = (midi.data[0] & kKindBits) == kControlChange;
  } else if (header.type == kClapEventNoteOn || header.type == kClapEventNoteOff ||
             header.type == kClapEventNoteChoke) {
    if (header.size < sizeof(clap_event_note_t)) return false;
    const auto& note = reinterpret_cast<const clap_event_note_t&>(header);
    if (note.port_index > 0 || note.key < kWildcard || note.key > kLastKey ||
        note.channel < kWildcard || note.channel > kLastChannel || std::isnan(note.velocity))
      return false;
    if (header.type == kClapEventNoteChoke) {
      instrument_.renderTo(offset);
      instrument_.silenceNotes(note.channel, note.key);
      return true;
    }
    const uint8_t velocity = uint8_t(std::lround(std::clamp(note.velocity, 0.0, 1.0) * kMidiSteps));
    const bool on = header.type == kClapEventNoteOn;
    // A note starts on one key of one channel; ends may name every key or channel.
    if (on && (note.key == kWildcard || note.channel == kWildcard)) return false;
    const int first = note.channel == kWildcard ? 0 : note.channel;
    const int last = note.channel == kWildcard ? kLastChannel : note.channel;
    for (int channel = first; channel <= last; ++channel) {
      uint8_t* record = records[count++];
      if (note.key == kWildcard) {
        record[0] = uint8_t(kControlChange | channel);
        record[1] = kCcAllNotesOff;
        record[2] = 0;
      } else if (on) {
        // Velocity 0 would end the note.
        record[0] = uint8_t(kNoteOn | channel);
        record[1] = uint8_t(note.key);
        record[2] = std::max(velocity, uint8_t(1));
      } else {
        record[0] = uint8_t(kNoteOff | channel);
        record[1] = uint8_t(note.key);
        record[2] = velocity;
      }
    }
  } else {
    return false;
  }
  // A controller may write the patch (the modulation level, the attack): applied at its frame,
  // the host is told there what it moved.
  if (controller) instrument_.renderTo(offset);
  const uint32_t generation = instrument_.soundGeneration();
  const uint32_t written = parametersWrittenByControllers();
  float before[kParameterCount] = {};
  if (controller) instrument_.readParameters(written, before);
  for (int k = 0; k < count; ++k)
    instrument_.queueMidi(offset, records[k][0], records[k][1], records[k][2]);
  if (controller) {
    instrument_.renderTo(offset);
    if (instrument_.soundGeneration() != generation) {
      float after[kParameterCount] = {};
      instrument_.readParameters(written, after);
      uint32_t moved = 0;
      for (int32_t index = 0; index < kParameterCount; ++index)
        if (after[index] != before[index]) moved |= 1u << index;
      tellMoved(moved, uint32_t(offset));
    }
  }
  return true;
}

// Addressed to a note, key or channel, a value is a modulation of one voice, which no parameter
// declares.
bool qorClap::isPlainValue(const clap_event_param_value_t& event) noexcept {
  return event.note_id == kWildcard && event.port_index == kWildcard &&
         event.channel == kWildcard && event.key == kWildcard;
}

void qorClap::applyParameter(const clap_event_param_value_t& event, uint32_t time) noexcept {
  if (!isPlainValue(event)) return;
  double value = 0.0;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  const bool usable = confined(event.param_id, event.value, value);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
  if (!usable) return;
  if (event.param_id == kProgramParameterId) {
    // The host's choice of program is a change like the editor's list makes; every value moves,
    // and a host that keeps showing the old ones would write them back into the new sound.
    if (instrument_.playProgram(int32_t(value))) {
      valuesMoved_ = true;
      programMoved_ = true;
      tellMoved(kEveryParameter, time);
    }
    return;
  }
  const int32_t index = int32_t(event.param_id);
  float now[kParameterCount] = {};
  instrument_.readParameters(1u << index, now);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  // A host writing back what it read (automation in read mode, a project restored) changes
  // nothing: not a field beyond the range, shown as its nearer end, nor a field no value of
  // the range stores exactly.
  const bool moved = value != Instrument::shownField(index, now[index]);
  const float position = parameterPositionOf(index, float(value));
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
  if (moved) instrument_.playParameter(index, position);
  tellMoved(parametersMovedWith(index), time);
}

void qorClap::changeParameter(const clap_event_param_value_t& event) {
  double value = 0.0;
  if (!isPlainValue(event) || !confined(event.param_id, event.value, value)) return;
  uint32_t moved = 0;
  if (event.param_id == kProgramParameterId) {
    if (int32_t(value) == instrument_.currentProgram()) return;
    instrument_.selectProgram(int32_t(value));
    valuesMoved_ = true;
    programMoved_ = true;
    moved = kEveryParameter;
  } else {
    const int32_t index = int32_t(event.param_id);
    if (value != Instrument::shownField(index, instrument_.parameterValue(index)))
      instrument_.changeParameter(index, parameterPositionOf(index, float(value)));
    moved = parametersMovedWith(index);
  }
  for (int32_t index = 0; index < kParameterCount && hostOut_ != nullptr; ++index) {
    if ((moved & (1u << index)) == 0) continue;
    const double shown = Instrument::shownField(index, instrument_.parameterValue(index));
    if (!pushValue(hostOut_, clap_id(index), shown, 0)) return;
  }
}

// The values of the parameters named by which's bits, as output events at time.
void qorClap::tellMoved(uint32_t which, uint32_t time) noexcept {
  if (which == 0 || hostOut_ == nullptr || hostOut_->try_push == nullptr) return;
  float values[kParameterCount] = {};
  instrument_.readParameters(which, values);
  for (int32_t index = 0; index < kParameterCount; ++index) {
    if ((which & (1u << index)) == 0) continue;
    KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
    const double value = Instrument::shownField(index, values[index]);
    KESTRUNE_AUDIO_THREAD_EXCEPTION_END
    // A host out of room misses the rest, as it would miss the editor's news.
    if (!pushValue(hostOut_, clap_id(index), value, time)) return;
  }
}

void qorClap::sendEditorNotes(const clap_output_events_t* out) noexcept {
  if (out == nullptr || out->try_push == nullptr) return;
  uint32_t read = notesRead_.load(std::memory_order_relaxed);
  const uint32_t written = notesWritten_.load(std::memory_order_acquire);
  for (; read != written; ++read) {
    const EditorNote& note = notes_[read % kEditorNoteCapacity];
    bool sent = false;
    if (note.type == kClapEventParamValue) {
      KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
      const double value = parameterFieldAt(note.index, note.value);
      KESTRUNE_AUDIO_THREAD_EXCEPTION_END
      sent = pushValue(out, clap_id(note.index), value, 0);
    } else {
      clap_event_param_gesture_t event = {};
      event.header = {sizeof event, 0, kClapCoreEventSpace, note.type, 0};
      event.param_id = clap_id(note.index);
      KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
      sent = out->try_push(out, &event.header);
      KESTRUNE_AUDIO_THREAD_EXCEPTION_END
    }
    if (!sent) break;
  }
  notesRead_.store(read, std::memory_order_release);
}

const void* qorClap::extension(const clap_plugin_t* plugin, const char* id) {
  static const clap_plugin_audio_ports_t audioPorts = {&audioPortCount, &audioPortInfo};
  static const clap_plugin_note_ports_t notePorts = {&notePortCount, &notePortInfo};
  static const clap_plugin_params_t params = {&paramCount,  &paramInfo,   &paramValue,
                                              &valueToText, &textToValue, &flush};
  static const clap_plugin_state_t state = {&saveStream, &loadStream};
  static const clap_plugin_preset_load_t presetLoad = {&loadPreset};
  static const clap_plugin_gui_t gui = {
      &guiApiSupported, &guiPreferredApi, &guiCreate,       &guiDestroy,    &guiSetScale,
      &guiSize,         &guiCanResize,    &guiResizeHints,  &guiAdjustSize, &guiSetSize,
      &guiSetParent,    &guiSetTransient, &guiSuggestTitle, &guiShow,       &guiHide};
  static const clap_plugin_timer_support_t timers = {&onTimer};
  if (id == nullptr) return nullptr;
  const std::string_view name = id;
  if (name == kClapExtAudioPorts) return &audioPorts;
  if (name == kClapExtNotePorts) return &notePorts;
  if (name == kClapExtParams) return &params;
  if (name == kClapExtState) return &state;
  if (name == kClapExtPresetLoad || name == kClapExtPresetLoadCompat) return &presetLoad;
  if (name == kClapExtTimerSupport) return &timers;
  if (name == kClapExtGui && of(plugin).createEditor_ != nullptr) return &gui;
  return nullptr;
}

void qorClap::onMainThread(const clap_plugin_t* plugin) {
  qorClap& self = of(plugin);
  if (self.valuesMoved_.exchange(false)) self.tellValuesMoved();
}

// Every program gets a text the host can hand back: an empty slot or a name two programs share
// would otherwise leave the host a text that finds no program or the wrong one.
void qorClap::programText(int32_t program, char* text, size_t capacity) const {
  char name[kPatchNameBytes + 1];
  instrument_.programName(program, name);
  bool shared = name[0] == '\0';
  for (int32_t other = 0; other < kProgramCount && !shared; ++other) {
    char otherName[kPatchNameBytes + 1];
    shared = other != program && instrument_.programName(other, otherName) &&
             std::strcmp(otherName, name) == 0;
  }
  if (!shared) {
    copyBounded(text, name, capacity - 1);
    return;
  }
  char numbered[kProgramTextBytes];
  if (name[0] == '\0') {
    std::snprintf(numbered, sizeof numbered, "%0*d", kProgramDigits, int(program));
  } else {
    std::snprintf(numbered, sizeof numbered, "%0*d %s", kProgramDigits, int(program), name);
  }
  copyBounded(text, numbered, capacity - 1);
}

void qorClap::tellValuesMoved() {
  if (hostParams_ != nullptr && hostParams_->rescan != nullptr)
    hostParams_->rescan(host_, kClapParamRescanValues | kClapParamRescanText);
}

// Ports: no audio input, one stereo output, one note input taking CLAP notes and MIDI.
uint32_t qorClap::audioPortCount(const clap_plugin_t* /*plugin*/, bool isInput) {
  return isInput ? 0 : 1;
}

bool qorClap::audioPortInfo(const clap_plugin_t* /*plugin*/, uint32_t index, bool isInput,
                            clap_audio_port_info_t* info) {
  if (isInput || index != 0 || info == nullptr) return false;
  *info = {};
  info->id = 0;
  copyBounded(info->name, kMainOutputName, kClapNameSize - 1);
  info->flags = kClapAudioPortIsMain;
  info->channel_count = 2;
  info->port_type = kClapPortStereo;
  info->in_place_pair = kClapInvalidId;
  return true;
}

uint32_t qorClap::notePortCount(const clap_plugin_t* /*plugin*/, bool isInput) {
  return isInput ? 1 : 0;
}

bool qorClap::notePortInfo(const clap_plugin_t* /*plugin*/, uint32_t index, bool isInput,
                           clap_note_port_info_t* info) {
  if (!isInput || index != 0 || info == nullptr) return false;
  *info = {};
  info->id = 0;
  info->supported_dialects = kClapNoteDialectClap | kClapNoteDialectMidi;
  info->preferred_dialect = kClapNoteDialectClap;
  copyBounded(info->name, kNoteInputName, kClapNameSize - 1);
  return true;
}

// Parameters: ids are the table's indexes, then the program.
uint32_t qorClap::paramCount(const clap_plugin_t* /*plugin*/) {
  return kClapParameterCount;
}

bool qorClap::paramInfo(const clap_plugin_t* /*plugin*/, uint32_t index, clap_param_info_t* info) {
  if (index >= kClapParameterCount || info == nullptr) return false;
  *info = {};
  info->id = index;
  info->flags = kClapParamIsAutomatable;
  if (isStepped(index)) info->flags |= kClapParamIsStepped;
  if (index == kProgramParameterId || namesItsSteps(index)) info->flags |= kClapParamIsEnum;
  info->min_value = lowestOf(index);
  info->max_value = highestOf(index);
  if (index == kProgramParameterId) {
    copyBounded(info->name, kProgramParameterName, kClapNameSize - 1);
    info->default_value = 0.0;
    return true;
  }
  parameterDistinctName(int32_t(index), info->name, kClapNameSize);
  copyBounded(info->module, kParameterGroupNames[kParameters[index].group], kClapPathSize - 1);
  info->default_value = parameterFieldAt(int32_t(index), parameterDefault(int32_t(index)));
  return true;
}

bool qorClap::paramValue(const clap_plugin_t* plugin, clap_id id, double* value) {
  if (id >= kClapParameterCount || value == nullptr) return false;
  qorClap& self = of(plugin);
  if (id == kProgramParameterId) {
    *value = self.instrument_.currentProgram();
    return true;
  }
  *value = Instrument::shownField(int32_t(id), self.instrument_.parameterValue(int32_t(id)));
  return true;
}

bool qorClap::valueToText(const clap_plugin_t* plugin, clap_id id, double value, char* text,
                          uint32_t capacity) {
  double v = 0.0;
  if (text == nullptr || capacity == 0 || !confined(id, value, v)) return false;
  qorClap& self = of(plugin);
  if (id == kProgramParameterId) {
    self.programText(int32_t(v), text, capacity);
    return true;
  }
  return self.instrument_.fieldText(int32_t(id), v, text, capacity);
}

bool qorClap::textToValue(const clap_plugin_t* plugin, clap_id id, const char* text,
                          double* value) {
  if (text == nullptr || value == nullptr || id >= kClapParameterCount) return false;
  qorClap& self = of(plugin);
  if (id != kProgramParameterId) return self.instrument_.fieldOfText(int32_t(id), text, *value);
  // A program's text, else its number.
  for (int32_t program = 0; program < kProgramCount; ++program) {
    char shown[kProgramTextBytes];
    self.programText(program, shown, sizeof shown);
    if (std::strcmp(shown, text) == 0) {
      *value = program;
      return true;
    }
  }
  double number = 0.0;
  return Instrument::numberOfText(text, {}, number) && confined(id, number, *value);
}

void qorClap::flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                    const clap_output_events_t* out) noexcept {
  qorClap& self = of(plugin);
  self.sendEditorNotes(out);
  self.hostOut_ = out;
  const uint32_t count = hostEventCount(in);
  for (uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* header = coreEventAt(in, i);
    const clap_event_param_value_t* value = header != nullptr ? asParamValue(*header) : nullptr;
    if (value == nullptr) continue;
    // Inactive, the host flushes on its main thread, where no block runs: a change like the
    // editor's, made on the desk.
    if (self.active_) {
      self.applyParameter(*value, 0);
    } else {
      KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
      self.changeParameter(*value);
      KESTRUNE_AUDIO_THREAD_EXCEPTION_END
    }
  }
  self.hostOut_ = nullptr;
  self.askForMainThread();
}

// The state: the payload of plugin/state_payload.h through the host's streams.
bool qorClap::saveStream(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  if (stream == nullptr || stream->write == nullptr) return false;
  qorClap& self = of(plugin);
  unsigned char bytes[kStateBytes];
  if (!writeStatePayload(self.instrument_, bytes)) return false;
  uint64_t done = 0;
  while (done < kStateBytes) {
    const int64_t wrote = stream->write(stream, bytes + done, kStateBytes - done);
    if (wrote <= 0 || uint64_t(wrote) > kStateBytes - done) return false;
    done += uint64_t(wrote);
  }
  return true;
}

bool qorClap::loadStream(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  if (stream == nullptr || stream->read == nullptr) return false;
  qorClap& self = of(plugin);
  // One byte more than ours: a longer stream is not ours either.
  unsigned char bytes[kStateBytes + 1];
  uint64_t done = 0;
  while (done < sizeof bytes) {
    const int64_t got = stream->read(stream, bytes + done, sizeof bytes - done);
    if (got < 0 || uint64_t(got) > sizeof bytes - done) return false;
    if (got == 0) break;
    done += uint64_t(got);
  }
  if (!readStatePayload(self.instrument_, bytes, size_t(done))) return false;
  // Opening a project, an undo, a copied device: every value may be another now.
  self.tellValuesMoved();
  return true;
}

bool qorClap::loadPreset(const clap_plugin_t* plugin, uint32_t kind, const char* /*location*/,
                         const char* key) {
  int32_t program = 0;
  if (kind != kClapPresetLocationPlugin || !parseProgram(key, program)) return false;
  qorClap& self = of(plugin);
  self.instrument_.selectProgram(program);
  self.tellValuesMoved();
  return true;
}

// The editor, embedded in the host's window and idled by the host's timer (on Windows, by the
// host's message loop).
bool qorClap::guiApiSupported(const clap_plugin_t* /*plugin*/, const char* api, bool floating) {
#if defined(_WIN32)
  const char* ours = kClapWindowApiWin32;
#else
  const char* ours = kClapWindowApiX11;
#endif
  return !floating && api != nullptr && std::strcmp(api, ours) == 0;
}

bool qorClap::guiPreferredApi(const clap_plugin_t* /*plugin*/, const char** api, bool* floating) {
  if (api == nullptr || floating == nullptr) return false;
#if defined(_WIN32)
  *api = kClapWindowApiWin32;
#else
  *api = kClapWindowApiX11;
#endif
  *floating = false;
  return true;
}

bool qorClap::guiCreate(const clap_plugin_t* plugin, const char* api, bool floating) {
  qorClap& self = of(plugin);
  if (self.editor_ != nullptr || !guiApiSupported(plugin, api, floating)) return false;
  if (self.createEditor_ == nullptr) return false;
#if !defined(_WIN32)
  // Without the host's timer the editor would never be idled.
  if (self.hostTimers_ == nullptr) return false;
#endif
  self.editor_ = self.createEditor_(self.instrument_);
  if (self.editor_ == nullptr) return false;
#if !defined(_WIN32)
  if (!self.startIdling()) {
    self.closeEditor();
    return false;
  }
#endif
  return true;
}

void qorClap::guiDestroy(const clap_plugin_t* plugin) {
  of(plugin).closeEditor();
}

void qorClap::closeEditor() {
  stopIdling();
  if (editor_ == nullptr) return;
  if (editorOpen_) editor_->close();
  editorOpen_ = false;
  editor_.reset();
}

// The editor is idled by the host's timer, or on Windows by a timer on its own window.
bool qorClap::startIdling() {
#if defined(_WIN32)
  if (!windowTimerRunning_)
    windowTimerRunning_ =
        windowTimer_.start(instrument_.editorWindow(), kEditorTimerMs, &idleEditor, this);
  return windowTimerRunning_;
#else
  if (timer_ != kClapInvalidId) return true;
  if (hostTimers_ == nullptr || !hostTimers_->register_timer(host_, kEditorTimerMs, &timer_)) {
    timer_ = kClapInvalidId;
    return false;
  }
  return true;
#endif
}

void qorClap::stopIdling() {
  if (timer_ != kClapInvalidId && hostTimers_ != nullptr)
    hostTimers_->unregister_timer(host_, timer_);
  timer_ = kClapInvalidId;
#if defined(_WIN32)
  windowTimer_.stop();
  windowTimerRunning_ = false;
#endif
}

bool qorClap::guiSetScale(const clap_plugin_t* /*plugin*/, double /*scale*/) {
  return false;
}

bool qorClap::guiSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  qorClap& self = of(plugin);
  if (self.editor_ == nullptr || width == nullptr || height == nullptr) return false;
  *width = uint32_t(self.editor_->width());
  *height = uint32_t(self.editor_->height());
  return true;
}

bool qorClap::guiCanResize(const clap_plugin_t* /*plugin*/) {
  return false;
}

bool qorClap::guiResizeHints(const clap_plugin_t* /*plugin*/, clap_gui_resize_hints_t* hints) {
  if (hints == nullptr) return false;
  *hints = {};
  hints->can_resize_horizontally = false;
  hints->can_resize_vertically = false;
  hints->preserve_aspect_ratio = false;
  return true;
}

bool qorClap::guiAdjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
  return guiSize(plugin, width, height);
}

bool qorClap::guiSetSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
  uint32_t ownWidth = 0;
  uint32_t ownHeight = 0;
  return guiSize(plugin, &ownWidth, &ownHeight) && width == ownWidth && height == ownHeight;
}

bool qorClap::guiSetParent(const clap_plugin_t* plugin, const clap_window_t* window) {
  qorClap& self = of(plugin);
  if (self.editor_ == nullptr || self.editorOpen_ || window == nullptr) return false;
#if defined(_WIN32)
  void* parent = window->win32;
#else
  void* parent = reinterpret_cast<void*>(window->x11);
#endif
  if (parent == nullptr) return false;
  self.editorOpen_ = self.editor_->open(parent);
#if defined(_WIN32)
  // The host's message loop, which paints the window and hands it the mouse, idles it too, as
  // the VST 2 host's idle call would: repaints for the host's changes, a name edit overtaken.
  if (self.editorOpen_ && !self.startIdling()) {
    self.editor_->close();
    self.editorOpen_ = false;
  }
#endif
  return self.editorOpen_;
}

bool qorClap::guiSetTransient(const clap_plugin_t* /*plugin*/, const clap_window_t* /*window*/) {
  return false;
}

void qorClap::guiSuggestTitle(const clap_plugin_t* /*plugin*/, const char* /*title*/) {}

bool qorClap::guiShow(const clap_plugin_t* plugin) {
  qorClap& self = of(plugin);
  if (!self.editorOpen_) return false;
  self.editor_->setShown(true);
  return self.startIdling();
}

// A hidden editor is kept: out of sight, and idled by no timer, until shown again.
bool qorClap::guiHide(const clap_plugin_t* plugin) {
  qorClap& self = of(plugin);
  if (!self.editorOpen_) return false;
  self.editor_->setShown(false);
  self.stopIdling();
  return true;
}

void qorClap::onTimer(const clap_plugin_t* plugin, clap_id timer) {
  qorClap& self = of(plugin);
  if (timer == self.timer_) idleEditor(&self);
}

void qorClap::idleEditor(void* context) {
  qorClap& self = *static_cast<qorClap*>(context);
  if (self.editorOpen_) self.editor_->idle();
}

// The editor's changes wait for the host's next process or flush; a host not processing is
// asked for a flush.
void qorClap::beginGesture(int32_t index) {
  noteForHost(kClapEventParamGestureBegin, index, 0.0f);
}

void qorClap::editedValue(int32_t index, float value) {
  noteForHost(kClapEventParamValue, index, value);
}

void qorClap::endGesture(int32_t index) {
  noteForHost(kClapEventParamGestureEnd, index, 0.0f);
}

void qorClap::parametersMoved() {
  tellValuesMoved();
}

void qorClap::patchEdited() {
  if (hostState_ != nullptr && hostState_->mark_dirty != nullptr) hostState_->mark_dirty(host_);
}

void qorClap::noteForHost(uint16_t type, int32_t index, float value) {
  if (index < 0 || index >= kParameterCount) return;
  const uint32_t written = notesWritten_.load(std::memory_order_relaxed);
  // A host that never collects misses the latest news rather than the editor waiting.
  if (written - notesRead_.load(std::memory_order_acquire) >= kEditorNoteCapacity) return;
  notes_[written % kEditorNoteCapacity] = {type, index, value};
  notesWritten_.store(written + 1, std::memory_order_release);
  if (!processing_.load() && hostParams_ != nullptr && hostParams_->request_flush != nullptr)
    hostParams_->request_flush(host_);
}
