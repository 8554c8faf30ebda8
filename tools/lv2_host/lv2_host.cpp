// The lilv host: the world with one bundle, and instances driven the way hosts drive them.
#include "tools/lv2_host/lv2_host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/midi_channel.h"

namespace {

// Size of the whole input sequence, its 16-byte header included. A three-byte MIDI message takes
// 24 bytes, so (65536 - 16) / 24 = 2730 of them fit exactly.
constexpr size_t kSequenceBytes = 65536;
constexpr size_t kNoticeBytes = 4096;
// Where a sequence starts in its malloc block: on the 8-byte boundary atoms ask for, or only on a
// 4-byte one, as a host that places it after a header of its own does.
constexpr size_t kAlignedOffset = 8;
constexpr size_t kRoughOffset = 12;
// A multiple of four keeps the floats on their own alignment while taking the buffer off the wider
// boundary malloc gives.
constexpr size_t kRoughOutputOffset = 4;
// What a rough host's buffers hold where nobody wrote: a sequence's unit reads as no URID, a
// sample as a NaN the plug-in must overwrite.
constexpr uint8_t kSequenceGarbage = 0xA5;
constexpr uint8_t kOutputGarbage = 0xFF;
// The options one such host passes, whatever its real buffers and blocks.
constexpr int32_t kRoughSequenceSize = 8192;
constexpr int32_t kRoughMaxBlock = 8192;
constexpr int32_t kRoughNominalBlock = 1024;
constexpr uint32_t kRoughChordFrames = 256;

// Fills the skipped front as well, so the block must hold offset + bytes. The answer points inside
// the block: free the block, not this pointer.
uint8_t* placed(void* block, size_t offset, size_t bytes, uint8_t fill) {
  auto* at = static_cast<uint8_t*>(block);
  std::memset(at, fill, offset + bytes);
  return at + offset;
}

}  // namespace

// Only the exact word "rough" counts; unset or anything else means the plain host. An instance
// asks once, in its constructor, so changing the variable later affects only instances created
// afterwards.
bool lv2RoughHost() {
  const char* style = std::getenv("KESTRUNE_LV2_HOST");
  return style != nullptr && std::strcmp(style, "rough") == 0;
}

// Numbers are the table's size after the append, so the first URI gets 1 and sits at uris_[0].
// That keeps 0 free to mean no URID. A URI seen before gets its old number back.
LV2_URID UridTable::map(const char* uri) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = numbers_.find(uri);
  if (found != numbers_.end()) return found->second;
  uris_.emplace_back(uri);
  const auto urid = LV2_URID(uris_.size());
  numbers_.emplace(uri, urid);
  return urid;
}

// Takes back the offset of one that map() adds; 0 and numbers not yet given out answer null. The
// pointer is used after the lock is released, so it relies on uris_ leaving its strings in place
// when map() appends.
const char* UridTable::unmap(LV2_URID urid) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (urid == 0 || urid > uris_.size()) return nullptr;
  return uris_[urid - 1].c_str();
}

// Loads this one bundle rather than what is installed on the system. plugin_ stays null when the
// bundle does not describe pluginUri.
Lv2World::Lv2World(const std::string& bundleFolder, const char* pluginUri) {
  world_ = lilv_world_new();
  lilv_world_load_plugin_classes(world_);
  std::string folder = bundleFolder;
  // lilv wants a bundle's URI to end in a slash: "/a/x.lv2" becomes "/a/x.lv2/".
  if (folder.empty() || folder.back() != '/') folder += '/';
  LilvNode* bundle = lilv_new_file_uri(world_, nullptr, folder.c_str());
  lilv_world_load_bundle(world_, bundle);
  lilv_node_free(bundle);
  LilvNode* uri = lilv_new_uri(world_, pluginUri);
  plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
  lilv_node_free(uri);
  if (plugin_ == nullptr) return;
  LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
  LilvNodes* presets = lilv_plugin_get_related(plugin_, presetClass);
  // The bundle's manifest merely names the presets. Their labels and values may lie in files of
  // their own, which must be loaded before presets() and applyPreset() can find them in the world.
  LILV_FOREACH(nodes, i, presets)
  lilv_world_load_resource(world_, lilv_nodes_get(presets, i));
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
}

Lv2World::~Lv2World() {
  // Instances keep a reference to the world and look up their ports through it, so they must be
  // gone before it is.
  lilv_world_free(world_);
}

// Pairs of preset URI and label, the label empty where a preset has none. The strings are copied
// because the nodes they come from are freed here. Needs plugin_ to be set.
std::vector<std::pair<std::string, std::string>> Lv2World::presets() const {
  std::vector<std::pair<std::string, std::string>> found;
  LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world_, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(plugin_, presetClass);
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    LilvNode* name = lilv_world_get(world_, preset, label, nullptr);
    found.emplace_back(lilv_node_as_uri(preset), name ? lilv_node_as_string(name) : "");
    lilv_node_free(name);
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  return found;
}

Lv2Instance::Lv2Instance(Lv2World& world, double sampleRate, int32_t maxBlock, bool withMap)
    : world_(world), maxBlock_(maxBlock), rough_(lv2RoughHost()) {
  UridTable& urids = world.urids();
  // The URIs are turned into numbers up front, so that sendMidi() and run() only compare and store
  // integers and never take the table's lock.
  sequenceType_ = urids.map(LV2_ATOM__Sequence);
  midiType_ = urids.map(LV2_MIDI__MidiEvent);
  frameTime_ = urids.map(LV2_ATOM__frameTime);
  intType_ = urids.map(LV2_ATOM__Int);
  maxBlockKey_ = urids.map(LV2_BUF_SIZE__maxBlockLength);
  chunkType_ = urids.map(LV2_ATOM__Chunk);
  objectType_ = urids.map(LV2_ATOM__Object);
  stateChanged_ = urids.map(LV2_STATE__StateChanged);
  maxBlockValue_ = rough_ ? kRoughMaxBlock : maxBlock;
  // An option carries a pointer to its value, not the value. The values are therefore members,
  // which stay in place while the plug-in may read them.
  options_[0] = {LV2_OPTIONS_INSTANCE, 0, maxBlockKey_, sizeof(int32_t), intType_, &maxBlockValue_};
  sequenceSizeValue_ = rough_ ? kRoughSequenceSize : int32_t(kSequenceBytes);
  options_[1] = {LV2_OPTIONS_INSTANCE, 0,        urids.map(LV2_BUF_SIZE__sequenceSize),
                 sizeof(int32_t),      intType_, &sequenceSizeValue_};
  nominalBlockValue_ = rough_ ? kRoughNominalBlock : maxBlock;
  options_[2] = {LV2_OPTIONS_INSTANCE, 0,        urids.map(LV2_BUF_SIZE__nominalBlockLength),
                 sizeof(int32_t),      intType_, &nominalBlockValue_};
  // The zero key with a null value ends the list; the plug-in has no count to go by.
  options_[3] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
  mapFeature_ = {LV2_URID__map, urids.mapFeature()};
  unmapFeature_ = {LV2_URID__unmap, urids.unmapFeature()};
  optionsFeature_ = {LV2_OPTIONS__options, options_};
  // Without the map the plug-in still gets unmap and the options, which shows how it copes with a
  // host that lacks this feature.
  if (withMap) featureList_.push_back(&mapFeature_);
  featureList_.push_back(&unmapFeature_);
  featureList_.push_back(&optionsFeature_);
  featureList_.push_back(nullptr);

  if (!world.ok()) return;
  portCount_ = lilv_plugin_get_num_ports(world.plugin());
  values_.assign(portCount_, 0.0f);
  std::vector<float> defaults(portCount_, 0.0f);
  lilv_plugin_get_port_ranges_float(world.plugin(), nullptr, nullptr, defaults.data());
  // lilv reports NaN for a port that declares no default; such ports start at 0.
  for (uint32_t i = 0; i < portCount_; ++i)
    values_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
  const size_t sequenceOffset = rough_ ? kRoughOffset : kAlignedOffset;
  const size_t outputOffset = rough_ ? kRoughOutputOffset : 0;
  const size_t outputBytes = size_t(maxBlock) * sizeof(float);
  const uint8_t sequenceFill = rough_ ? kSequenceGarbage : 0;
  const uint8_t outputFill = rough_ ? kOutputGarbage : 0;
  leftBlock_.reset(static_cast<uint8_t*>(std::malloc(outputOffset + outputBytes)));
  rightBlock_.reset(static_cast<uint8_t*>(std::malloc(outputOffset + outputBytes)));
  sequenceBlock_.reset(static_cast<uint8_t*>(std::malloc(sequenceOffset + kSequenceBytes)));
  noticeBlock_.reset(static_cast<uint8_t*>(std::malloc(sequenceOffset + kNoticeBytes)));
  if (!leftBlock_ || !rightBlock_ || !sequenceBlock_ || !noticeBlock_) return;
  left_ = reinterpret_cast<float*>(placed(leftBlock_.get(), outputOffset, outputBytes, outputFill));
  right_ =
      reinterpret_cast<float*>(placed(rightBlock_.get(), outputOffset, outputBytes, outputFill));
  sequence_ = placed(sequenceBlock_.get(), sequenceOffset, kSequenceBytes, sequenceFill);
  notices_ = placed(noticeBlock_.get(), sequenceOffset, kNoticeBytes, sequenceFill);
  // The fill left no valid atom behind; this makes the input an empty sequence before the first
  // run.
  clearSequence();

  instance_ = lilv_plugin_instantiate(world.plugin(), sampleRate, featureList_.data());
  if (instance_ == nullptr) return;
  LilvNode* audio = lilv_new_uri(world.world(), LV2_CORE__AudioPort);
  LilvNode* atom = lilv_new_uri(world.world(), LV2_ATOM__AtomPort);
  LilvNode* output = lilv_new_uri(world.world(), LV2_CORE__OutputPort);
  int outputs = 0;
  // Remembers each port's buffer, so that connectPorts() can connect them later without asking
  // lilv again.
  connections_.assign(portCount_, nullptr);
  for (uint32_t i = 0; i < portCount_; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin(), i);
    if (lilv_port_is_a(world.plugin(), port, atom)) {
      const bool out = lilv_port_is_a(world.plugin(), port, output);
      connections_[i] = out ? notices_ : sequence_;
    } else if (lilv_port_is_a(world.plugin(), port, audio) &&
               lilv_port_is_a(world.plugin(), port, output)) {
      // The first audio output in port order is left; any later one is right.
      connections_[i] = outputs++ == 0 ? left_ : right_;
    } else {
      // Control ports point straight into values_, so a value stored there reaches the next run
      // without a new connection. From here on values_ must not be resized or replaced, or the
      // ports would point at freed memory.
      connections_[i] = &values_[i];
    }
  }
  lilv_node_free(output);
  lilv_node_free(atom);
  lilv_node_free(audio);
  // The rough host connects its buffers only before it runs.
  for (uint32_t i = 0; i < portCount_; ++i)
    lilv_instance_connect_port(instance_, i, rough_ ? nullptr : connections_[i]);
}

void Lv2Instance::connectPorts() {
  for (uint32_t i = 0; i < portCount_; ++i)
    lilv_instance_connect_port(instance_, i, connections_[i]);
}

size_t Lv2Instance::sequenceCapacity() const {
  return kSequenceBytes;
}

Lv2Instance::~Lv2Instance() {
  // Done in the body, before the members are destroyed, so the plug-in goes while the buffers it
  // is connected to still exist.
  if (instance_ != nullptr) lilv_instance_free(instance_);
}

// UINT32_MAX for an unknown symbol is never below portCount_, so callers reject it with the same
// comparison that guards their index.
uint32_t Lv2Instance::portIndex(const char* symbol) const {
  LilvNode* name = lilv_new_string(world_.world(), symbol);
  const LilvPort* port = lilv_plugin_get_port_by_symbol(world_.plugin(), name);
  lilv_node_free(name);
  return port != nullptr ? lilv_port_get_index(world_.plugin(), port) : UINT32_MAX;
}

void Lv2Instance::activate() {
  lilv_instance_activate(instance_);
  if (!rough_) return;
  // A chord played, then the instance stopped and started again: none of it may be heard after.
  const Lv2Midi chord[] = {
      {0, {kNoteOn, 48, 127}, 3}, {0, {kNoteOn, 55, 120}, 3}, {0, {kNoteOn, 64, 110}, 3}};
  // The three notes get no note-off, so they are still sounding when the instance is stopped.
  // run() empties the sequence afterwards, so the chord is not sent again after the restart.
  sendMidi(chord, std::size(chord));
  run(std::min(kRoughChordFrames, uint32_t(maxBlock_)));
  lilv_instance_deactivate(instance_);
  lilv_instance_activate(instance_);
}

void Lv2Instance::deactivate() {
  lilv_instance_deactivate(instance_);
}

// The header fields a host must write; the rough host writes no more (the unit and pad keep
// whatever the buffer held).
void Lv2Instance::clearSequence() {
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_);
  sequence->atom.type = sequenceType_;
  // An atom's size leaves out its own header: an empty sequence has size 8, the unit and pad
  // alone.
  sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
  if (rough_) return;
  sequence->body.unit = frameTime_;
  sequence->body.pad = 0;
}

// Replaces what was waiting instead of adding to it: of two calls before a run, only the second is
// heard. Messages are written in the order given, so the caller must sort them by frame. On false
// the sequence is left valid but empty, because its size is written only after the last event.
bool Lv2Instance::sendMidi(const Lv2Midi* messages, size_t count) {
  clearSequence();
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_);
  size_t at = sizeof(LV2_Atom_Sequence);
  for (size_t i = 0; i < count; ++i) {
    // Events start at multiples of eight from the sequence's start. For a three-byte message: 16 +
    // 3 + 7 = 26, rounded down to 24.
    const size_t step = (sizeof(LV2_Atom_Event) + messages[i].size + 7) & ~size_t(7);
    if (at + step > sequenceCapacity()) return false;
    // Copied in whole: the sequence may lie on a 4-byte boundary.
    LV2_Atom_Event event = {};
    event.time.frames = messages[i].frame;
    event.body.size = messages[i].size;
    event.body.type = midiType_;
    std::memcpy(sequence_ + at, &event, sizeof event);
    std::memcpy(sequence_ + at + sizeof event, messages[i].bytes, messages[i].size);
    at += step;
  }
  // at counts from the start of the atom, its size from after the header. Three notes end at 16 +
  // 3 * 24 = 88, which gives a size of 80.
  sequence->atom.size = uint32_t(at - sizeof(LV2_Atom));
  return true;
}

void Lv2Instance::run(uint32_t frames) {
  // The output buffers hold maxBlock_ frames; a longer request is cut to that, not split into
  // several runs.
  if (frames > uint32_t(maxBlock_)) frames = uint32_t(maxBlock_);
  // An output sequence is handed over as a chunk of the buffer's capacity.
  auto* out = reinterpret_cast<LV2_Atom*>(notices_);
  // Set again before each run, since the plug-in overwrites it with its sequence. If the type is
  // still chunk afterwards, nothing was written and readNotices() stops at once.
  out->type = chunkType_;
  out->size = uint32_t(kNoticeBytes - sizeof(LV2_Atom));
  if (rough_) {
    // Refilled for each run, or samples left from the previous block would hide those the plug-in
    // failed to write in this one.
    std::memset(left_, kOutputGarbage, size_t(maxBlock_) * sizeof(float));
    std::memset(right_, kOutputGarbage, size_t(maxBlock_) * sizeof(float));
    connectPorts();
  }
  lilv_instance_run(instance_, frames);
  // The events were for this block only; left in place they would be played again by the next run.
  clearSequence();
  readNotices();
}

// Counts the state-changed objects the plug-in sent during the last run, adding to the total in
// stateNotices_. Other events are stepped over.
void Lv2Instance::readNotices() {
  const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(notices_);
  if (out->atom.type != sequenceType_ || out->atom.size > kNoticeBytes - sizeof(LV2_Atom)) return;
  // Walked by hand: the events may lie on 4-byte boundaries, where the atom helpers' casts do not
  // hold.
  const uint8_t* body = notices_ + sizeof(LV2_Atom) + sizeof(LV2_Atom_Sequence_Body);
  const size_t end = out->atom.size - sizeof(LV2_Atom_Sequence_Body);
  for (size_t at = 0; end - at >= sizeof(LV2_Atom_Event);) {
    LV2_Atom_Event event;
    std::memcpy(&event, body + at, sizeof event);
    // Compared by subtraction, since the loop condition already guarantees room for the event
    // header. A body that claims to run past the end stops the walk.
    if (event.body.size > end - at - sizeof event) return;
    if (event.body.type == objectType_ && event.body.size >= sizeof(LV2_Atom_Object_Body)) {
      LV2_Atom_Object_Body object;
      std::memcpy(&object, body + at + sizeof event, sizeof object);
      if (object.otype == stateChanged_) ++stateNotices_;
    }
    at += (sizeof event + event.body.size + 7) & ~size_t(7);
    // The last event may come without its padding: a 20-byte body ends at 36, but the step is 40.
    // Going on would make end - at wrap round to a huge number.
    if (at > end) return;
  }
}

// The callback lilv makes for each port value in a state. It writes to the live values, which the
// ports read directly.
void Lv2Instance::setPortValue(const char* symbol, void* data, const void* value, uint32_t size,
                               uint32_t type) {
  auto* self = static_cast<Lv2Instance*>(data);
  self->storePortValue(self->values_, symbol, value, size, type);
}

// Shared by both ways of restoring: into is either the live values or a pending copy. Float,
// double and 32-bit int are converted to float; unknown symbols, other types and sizes that do not
// match their type leave the old value alone. Values are copied out bytewise, as their alignment
// is not known.
void Lv2Instance::storePortValue(std::vector<float>& into, const char* symbol, const void* value,
                                 uint32_t size, uint32_t type) const {
  const uint32_t index = portIndex(symbol);
  if (index >= portCount_) return;
  const char* typeUri = world_.urids().unmap(type);
  if (typeUri == nullptr) return;
  if (std::strcmp(typeUri, LV2_ATOM__Float) == 0 && size == sizeof(float)) {
    std::memcpy(&into[index], value, sizeof(float));
  } else if (std::strcmp(typeUri, LV2_ATOM__Double) == 0 && size == sizeof(double)) {
    double v;
    std::memcpy(&v, value, sizeof v);
    into[index] = float(v);
  } else if (std::strcmp(typeUri, LV2_ATOM__Int) == 0 && size == sizeof(int32_t)) {
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    into[index] = float(v);
  }
}

// The counterpart for saving: hands lilv a pointer into values_, typed as a float whatever type
// the value was restored from. An unknown symbol answers null with size and type 0.
const void* Lv2Instance::portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type) {
  auto* self = static_cast<Lv2Instance*>(data);
  const uint32_t index = self->portIndex(symbol);
  if (index >= self->portCount_) {
    *size = 0;
    *type = 0;
    return nullptr;
  }
  *size = sizeof(float);
  *type = self->world_.urids().map(LV2_ATOM__Float);
  return &self->values_[index];
}

// Combines the port values from portValue() with what the plug-in itself stores. No folders are
// given for files. The caller owns the result and frees it with lilv_state_free.
LilvState* Lv2Instance::saveState() {
  UridTable& urids = world_.urids();
  return lilv_state_new_from_instance(
      world_.plugin(), instance_, urids.mapFeature(), nullptr, nullptr, nullptr, nullptr, portValue,
      this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, featureList_.data());
}

void Lv2Instance::restoreState(const LilvState* state) {
  if (!rough_) {
    lilv_state_restore(state, instance_, setPortValue, this, 0, featureList_.data());
    return;
  }
  // Restored on another thread while the instance stays active; the port values it names reach
  // the ports before the next run, as a host's queue to its audio thread brings them.
  std::vector<float> pending = values_;
  // Starts from a copy of the current values, so ports the state does not name keep theirs.
  PendingValues restore{this, &pending};
  // Captures nothing, so that it converts to the plain function pointer lilv takes; what it needs
  // comes through data.
  auto collect = [](const char* symbol, void* data, const void* value, uint32_t size,
                    uint32_t type) {
    auto* r = static_cast<PendingValues*>(data);
    r->instance->storePortValue(*r->values, symbol, value, size, type);
  };
  std::thread restorer(
      [&] { lilv_state_restore(state, instance_, collect, &restore, 0, featureList_.data()); });
  // Joined at once, so the locals captured by reference outlive the thread. The plug-in meets a
  // different thread here, not a run going on at the same time.
  restorer.join();
  // Copied element by element into the existing storage: the ports hold addresses inside values_,
  // which moving pending in would leave dangling.
  std::copy(pending.begin(), pending.end(), values_.begin());
}

// False when the world holds no state under this URI. The preset must have been loaded by
// Lv2World, since nothing is read from disk by name here.
bool Lv2Instance::applyPreset(const char* presetUri) {
  LilvNode* uri = lilv_new_uri(world_.world(), presetUri);
  LilvState* state = lilv_state_new_from_world(world_.world(), world_.urids().mapFeature(), uri);
  lilv_node_free(uri);
  if (state == nullptr) return false;
  restoreState(state);
  lilv_state_free(state);
  return true;
}

// Null when the plug-in offers no state extension. The record belongs to the plug-in, so use it
// only while the instance lives.
const LV2_State_Interface* Lv2Instance::stateInterface() const {
  return static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
}
