// The lilv host: the world with one bundle, and instances driven the way hosts drive them.
#include "tools/lv2_host/lv2_host.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>

namespace {

// Loads one bundle into a lilv world, instantiates its plug-in on buffers the instance owns, and
// passes MIDI, control values and state between the caller and the plug-in. Lv2World must outlive
// each Lv2Instance made from it, because the instance keeps a reference to it and hands its
// UridTable to the plug-in. Ports are connected once, in the constructor; a block is then
// sendMidi() followed by run(), which empties the input and counts state notices in the output.
// State and presets go through lilv, whose two callbacks use the same values_ array the control
// ports read. Check ok() on both objects first.
constexpr size_t kSequenceBytes = 65536;
// Counts the atom header too, so the plug-in is offered 4096 - 8 = 4088 bytes after it.
constexpr size_t kNoticeBytes = 4096;

}  // namespace

// Numbers run upward from 1, as LV2 reserves 0 for no URID. One lock covers both lookup and
// insertion, so two threads mapping the same new URI get the same number.
LV2_URID UridTable::map(const char* uri) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = numbers_.find(uri);
  if (found != numbers_.end()) return found->second;
  // The push must come before the size is read: the first URI makes the size 1 and gets URID 1,
  // which unmap() finds at uris_[0].
  uris_.emplace_back(uri);
  const auto urid = LV2_URID(uris_.size());
  numbers_.emplace(uri, urid);
  return urid;
}

const char* UridTable::unmap(LV2_URID urid) const {
  std::lock_guard<std::mutex> hold(lock_);
  // Without the test for 0, urid - 1 would wrap around to a huge index.
  if (urid == 0 || urid > uris_.size()) return nullptr;
  return uris_[urid - 1].c_str();
}

// When the bundle does not describe pluginUri, plugin_ stays null and ok() answers false.
Lv2World::Lv2World(const std::string& bundleFolder, const char* pluginUri) {
  world_ = lilv_world_new();
  lilv_world_load_plugin_classes(world_);
  std::string folder = bundleFolder;
  // A bundle URI must end in a slash, because relative file names resolve against it; without one,
  // the last folder name would be dropped.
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
  // A manifest may only point to the file with a preset's data. Loading each preset as a resource
  // brings that file in, so presets() can find labels and applyPreset() the values.
  LILV_FOREACH(nodes, i, presets)
  lilv_world_load_resource(world_, lilv_nodes_get(presets, i));
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
}

Lv2World::~Lv2World() {
  // plugin_ belongs to the world and is not freed separately.
  lilv_world_free(world_);
}

std::vector<std::pair<std::string, std::string>> Lv2World::presets() const {
  std::vector<std::pair<std::string, std::string>> found;
  LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
  LilvNode* label = lilv_new_uri(world_, LILV_NS_RDFS "label");
  LilvNodes* presets = lilv_plugin_get_related(plugin_, presetClass);
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    LilvNode* name = lilv_world_get(world_, preset, label, nullptr);
    // A preset without a label is still listed, with an empty string.
    found.emplace_back(lilv_node_as_uri(preset), name ? lilv_node_as_string(name) : "");
    lilv_node_free(name);
  }
  lilv_nodes_free(presets);
  lilv_node_free(label);
  lilv_node_free(presetClass);
  return found;
}

// Features and buffers are prepared before instantiation because the plug-in receives pointers
// into them. instance_ stays null when the world has no plug-in or when instantiation fails.
Lv2Instance::Lv2Instance(Lv2World& world, double sampleRate, int32_t maxBlock, bool withMap)
    : world_(world), maxBlock_(maxBlock) {
  UridTable& urids = world.urids();
  sequenceType_ = urids.map(LV2_ATOM__Sequence);
  midiType_ = urids.map(LV2_MIDI__MidiEvent);
  frameTime_ = urids.map(LV2_ATOM__frameTime);
  intType_ = urids.map(LV2_ATOM__Int);
  maxBlockKey_ = urids.map(LV2_BUF_SIZE__maxBlockLength);
  chunkType_ = urids.map(LV2_ATOM__Chunk);
  objectType_ = urids.map(LV2_ATOM__Object);
  stateChanged_ = urids.map(LV2_STATE__StateChanged);
  maxBlockValue_ = maxBlock;
  // Options carry pointers, not values, so they point at members that live as long as the
  // instance. The zeroed third entry ends the array.
  options_[0] = {LV2_OPTIONS_INSTANCE, 0, maxBlockKey_, sizeof(int32_t), intType_, &maxBlockValue_};
  sequenceSizeValue_ = int32_t(kSequenceBytes);
  options_[1] = {LV2_OPTIONS_INSTANCE, 0,        urids.map(LV2_BUF_SIZE__sequenceSize),
                 sizeof(int32_t),      intType_, &sequenceSizeValue_};
  options_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
  mapFeature_ = {LV2_URID__map, urids.mapFeature()};
  unmapFeature_ = {LV2_URID__unmap, urids.unmapFeature()};
  optionsFeature_ = {LV2_OPTIONS__options, options_};
  if (withMap) featureList_.push_back(&mapFeature_);
  featureList_.push_back(&unmapFeature_);
  featureList_.push_back(&optionsFeature_);
  // A feature list has no count; the null pointer ends it.
  featureList_.push_back(nullptr);

  if (!world.ok()) return;
  portCount_ = lilv_plugin_get_num_ports(world.plugin());
  values_.assign(portCount_, 0.0f);
  std::vector<float> defaults(portCount_, 0.0f);
  // lilv gives NaN for a port without a default; those start at 0 instead, so no NaN reaches the
  // plug-in as a control value.
  lilv_plugin_get_port_ranges_float(world.plugin(), nullptr, nullptr, defaults.data());
  for (uint32_t i = 0; i < portCount_; ++i)
    values_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
  // These vectors must not be resized once the ports are connected below, as the plug-in keeps
  // their data() pointers.
  left_.assign(size_t(maxBlock), 0.0f);
  right_.assign(size_t(maxBlock), 0.0f);
  sequence_.assign(kSequenceBytes / sizeof(uint64_t), 0);
  clearSequence();
  notices_.assign(kNoticeBytes / sizeof(uint64_t), 0);

  instance_ = lilv_plugin_instantiate(world.plugin(), sampleRate, featureList_.data());
  if (instance_ == nullptr) return;
  LilvNode* audio = lilv_new_uri(world.world(), LV2_CORE__AudioPort);
  LilvNode* atom = lilv_new_uri(world.world(), LV2_ATOM__AtomPort);
  LilvNode* output = lilv_new_uri(world.world(), LV2_CORE__OutputPort);
  int outputs = 0;
  for (uint32_t i = 0; i < portCount_; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin(), i);
    if (lilv_port_is_a(world.plugin(), port, atom)) {
      const bool out = lilv_port_is_a(world.plugin(), port, output);
      lilv_instance_connect_port(instance_, i, out ? notices_.data() : sequence_.data());
    } else if (lilv_port_is_a(world.plugin(), port, audio) &&
               lilv_port_is_a(world.plugin(), port, output)) {
      // The first audio output in port order gets left_, a later one right_.
      lilv_instance_connect_port(instance_, i, outputs++ == 0 ? left_.data() : right_.data());
    } else {
      // values_ has a slot for every port, so the port index is used as it is; slots of atom and
      // audio ports are not connected.
      lilv_instance_connect_port(instance_, i, &values_[i]);
    }
  }
  lilv_node_free(output);
  lilv_node_free(atom);
  lilv_node_free(audio);
}

Lv2Instance::~Lv2Instance() {
  if (instance_ != nullptr) lilv_instance_free(instance_);
}

uint32_t Lv2Instance::portIndex(const char* symbol) const {
  LilvNode* name = lilv_new_string(world_.world(), symbol);
  const LilvPort* port = lilv_plugin_get_port_by_symbol(world_.plugin(), name);
  lilv_node_free(name);
  return port != nullptr ? lilv_port_get_index(world_.plugin(), port) : UINT32_MAX;
}

void Lv2Instance::activate() {
  lilv_instance_activate(instance_);
}

void Lv2Instance::deactivate() {
  lilv_instance_deactivate(instance_);
}

// An empty sequence still has its 8-byte body header, so its size is 8, not 0. Old events remain
// in memory but lie beyond that size.
void Lv2Instance::clearSequence() {
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
  sequence->atom.type = sequenceType_;
  sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
  sequence->body.unit = frameTime_;
  sequence->body.pad = 0;
}

// Messages are written in the order given, which must be rising by frame, as nothing sorts them.
// On failure the size set by clearSequence() still stands, so the plug-in sees an empty sequence
// rather than a partial one.
bool Lv2Instance::sendMidi(const Lv2Midi* messages, size_t count) {
  clearSequence();
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
  auto* bytes = reinterpret_cast<uint8_t*>(sequence_.data());
  size_t at = sizeof(LV2_Atom_Sequence);
  for (size_t i = 0; i < count; ++i) {
    // Events start on 8-byte boundaries: a 3-byte message takes 16 + 3 = 19 bytes, rounded up to
    // 24. After the 16-byte sequence header, 65520 / 24 = 2730 such messages fit.
    const size_t step = (sizeof(LV2_Atom_Event) + messages[i].size + 7) & ~size_t(7);
    if (at + step > sequenceCapacity()) return false;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(bytes + at);
    event->time.frames = messages[i].frame;
    event->body.type = midiType_;
    event->body.size = messages[i].size;
    std::memcpy(event + 1, messages[i].bytes, messages[i].size);
    at += step;
  }
  // An atom's size leaves out its own 8-byte header: two 3-byte messages end at 16 + 48 = 64, so
  // the size is 56.
  sequence->atom.size = uint32_t(at - sizeof(LV2_Atom));
  return true;
}

void Lv2Instance::run(uint32_t frames) {
  // A longer request is cut, not split: with maxBlock_ at 512, asking for 1000 frames runs 512.
  if (frames > uint32_t(maxBlock_)) frames = uint32_t(maxBlock_);
  // An output sequence is handed over as a chunk of the buffer's capacity.
  auto* out = reinterpret_cast<LV2_Atom*>(notices_.data());
  // The plug-in overwrites this header, so it is set again before each run. If the plug-in writes
  // nothing, the chunk type remains and readNotices() ignores the buffer.
  out->type = chunkType_;
  out->size = uint32_t(kNoticeBytes - sizeof(LV2_Atom));
  lilv_instance_run(instance_, frames);
  clearSequence();
  readNotices();
}

void Lv2Instance::readNotices() {
  const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(notices_.data());
  // A size above the 4088 bytes offered would lead the loop past the end of notices_.
  if (out->atom.type != sequenceType_ || out->atom.size > kNoticeBytes - sizeof(LV2_Atom)) return;
  LV2_ATOM_SEQUENCE_FOREACH(out, event) {
    // The size is checked before otype is read, since a shorter body would not contain it.
    if (event->body.type != objectType_ || event->body.size < sizeof(LV2_Atom_Object_Body))
      continue;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
    if (object->body.otype == stateChanged_) ++stateNotices_;
  }
}

// lilv calls this from restoreState() for each saved port value. Unknown symbols, unknown types
// and mismatched sizes leave the control unchanged; a double or an integer is converted, so
// integer 3 becomes 3.0f.
void Lv2Instance::setPortValue(const char* symbol, void* data, const void* value, uint32_t size,
                               uint32_t type) {
  auto* self = static_cast<Lv2Instance*>(data);
  const uint32_t index = self->portIndex(symbol);
  if (index >= self->portCount_) return;
  const UridTable& urids = self->world_.urids();
  const char* typeUri = urids.unmap(type);
  if (typeUri == nullptr) return;
  if (std::strcmp(typeUri, LV2_ATOM__Float) == 0 && size == sizeof(float)) {
    std::memcpy(&self->values_[index], value, sizeof(float));
  } else if (std::strcmp(typeUri, LV2_ATOM__Double) == 0 && size == sizeof(double)) {
    double v;
    std::memcpy(&v, value, sizeof v);
    self->values_[index] = float(v);
  } else if (std::strcmp(typeUri, LV2_ATOM__Int) == 0 && size == sizeof(int32_t)) {
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    self->values_[index] = float(v);
  }
}

// The counterpart for saveState(): it returns a pointer into values_, so the state records what
// the controls hold at that moment.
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

// The caller owns the result and releases it with lilv_state_free().
LilvState* Lv2Instance::saveState() {
  UridTable& urids = world_.urids();
  return lilv_state_new_from_instance(
      world_.plugin(), instance_, urids.mapFeature(), nullptr, nullptr, nullptr, nullptr, portValue,
      this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, featureList_.data());
}

// Port values arrive in values_ without a lock, so do not call this while another thread is in
// run().
void Lv2Instance::restoreState(const LilvState* state) {
  lilv_state_restore(state, instance_, setPortValue, this, 0, featureList_.data());
}

// Answers false when the world has no state under this URI, and then changes nothing.
bool Lv2Instance::applyPreset(const char* presetUri) {
  LilvNode* uri = lilv_new_uri(world_.world(), presetUri);
  LilvState* state = lilv_state_new_from_world(world_.world(), world_.urids().mapFeature(), uri);
  lilv_node_free(uri);
  if (state == nullptr) return false;
  restoreState(state);
  lilv_state_free(state);
  return true;
}

const LV2_State_Interface* Lv2Instance::stateInterface() const {
  return static_cast<const LV2_State_Interface*>(
      lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
}
