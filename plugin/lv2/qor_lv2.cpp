// The LV2 door: the instance built over the instrument, the ports read at the start of each
// block, the atom sequence played as MIDI records, and the state kept as three properties.
#include "plugin/lv2/qor_lv2.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "plugin/flag_turn.h"

namespace {

// Used when the host names no longest block; the block walk cuts longer runs at it.
constexpr int32_t kDefaultBlockLength = 4096;
constexpr uint8_t kSystemStatus = 0xF0;
constexpr uint8_t kStatusBit = 0x80;
constexpr uint32_t kLongestMidi = 3;  // bytes of a channel message
constexpr uint64_t kAtomAlign = 8;    // events start on 64-bit boundaries
// An event's header and the smallest padded body.
constexpr uint32_t kShortestEvent = uint32_t(sizeof(LV2_Atom_Event) + kAtomAlign);
constexpr uint32_t kMostQueuedEvents = 1u << 16;
constexpr size_t kPortBytes = sizeof(float);

// The kept port values are little-endian whatever the machine, so that the state is portable.
void putFloat(uint8_t* at, float v) {
  const auto bits = std::bit_cast<uint32_t>(v);
  for (size_t b = 0; b < kPortBytes; ++b)
    at[b] = uint8_t(bits >> (b * CHAR_BIT));
}

float getFloat(const uint8_t* at) {
  uint32_t bits = 0;
  for (size_t b = 0; b < kPortBytes; ++b)
    bits |= uint32_t(at[b]) << (b * CHAR_BIT);
  return std::bit_cast<float>(bits);
}

const LV2_Feature* featureOf(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i];
  }
  return nullptr;
}

// A positive integer option of the host's (a buffer size), or 0 when it names none.
int32_t sizeOption(const LV2_Feature* const* features, LV2_URID_Map& map, const char* key) {
  const LV2_Feature* feature = featureOf(features, LV2_OPTIONS__options);
  if (feature == nullptr || feature->data == nullptr) return 0;
  const LV2_URID wanted = map.map(map.handle, key);
  const LV2_URID atomInt = map.map(map.handle, LV2_ATOM__Int);
  for (const auto* option = static_cast<const LV2_Options_Option*>(feature->data);
       option->key != 0 || option->value != nullptr; ++option) {
    if (option->key != wanted || option->type != atomInt || option->size != sizeof(int32_t) ||
        option->value == nullptr)
      continue;
    int32_t size = 0;
    std::memcpy(&size, option->value, sizeof size);
    return size > 0 ? size : 0;
  }
  return 0;
}

}  // namespace

qorLv2* qorLv2::create(double sampleRate, const LV2_Feature* const* features) {
  const LV2_Feature* feature = featureOf(features, LV2_URID__map);
  if (feature == nullptr || feature->data == nullptr) return nullptr;
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) return nullptr;
  auto& map = *static_cast<LV2_URID_Map*>(feature->data);
  const Urids urids{.sequence = map.map(map.handle, LV2_ATOM__Sequence),
                    .chunk = map.map(map.handle, LV2_ATOM__Chunk),
                    .integer = map.map(map.handle, LV2_ATOM__Int),
                    .frameTime = map.map(map.handle, LV2_ATOM__frameTime),
                    .beatTime = map.map(map.handle, LV2_ATOM__beatTime),
                    .midiEvent = map.map(map.handle, LV2_MIDI__MidiEvent),
                    .patch = map.map(map.handle, kLv2PatchKey),
                    .program = map.map(map.handle, kLv2ProgramKey),
                    .ports = map.map(map.handle, kLv2PortsKey),
                    .object = map.map(map.handle, LV2_ATOM__Object),
                    .stateChanged = map.map(map.handle, LV2_STATE__StateChanged)};
  const int32_t longest = sizeOption(features, map, LV2_BUF_SIZE__maxBlockLength);
  // The queue's size only: a sequence is read as far as the host declares it, and the buffer
  // holds at least the size the port asks for, whatever size the host names.
  const int32_t buffer = sizeOption(features, map, LV2_BUF_SIZE__sequenceSize);
  const uint32_t sequenceBytes = std::max(uint32_t(buffer), kLv2SequenceBytes);
  return new (std::nothrow)
      qorLv2(float(sampleRate), longest > 0 ? longest : kDefaultBlockLength, sequenceBytes, urids);
}

qorLv2::qorLv2(float sampleRate, int32_t blockSize, uint32_t sequenceBytes, const Urids& urids)
    : instrument_({sampleRate, blockSize,
                   // Room for every event a buffer of that size can hold; a longer sequence is
                   // applied where it stands whenever the queue is full.
                   int32_t(std::min(sequenceBytes / kShortestEvent + 1, kMostQueuedEvents))}),
      urids_(urids) {
  // As a host starts an instrument: the rate, then the block size, each setting the engine up.
  instrument_.changeSampleRate(sampleRate);
  instrument_.changeBlockSize(blockSize);
  for (int32_t i = 0; i < kParameterCount; ++i) {
    applied_[i].store(parameterFieldAt(i, parameterDefault(i)));
    restoredOver_[i] = NAN;
  }
  instrument_.open(this);
}

qorLv2::~qorLv2() {
  instrument_.release();
}

void qorLv2::connectPort(uint32_t port, void* data) {
  switch (port) {
    case Lv2PortMidiIn:
      midiIn_ = static_cast<const LV2_Atom_Sequence*>(data);
      return;
    case Lv2PortLeft:
    case Lv2PortRight:
      outputs_[port - Lv2PortLeft] = static_cast<float*>(data);
      return;
    default:
      if (port == Lv2PortNotify) {
        notifyOut_ = static_cast<LV2_Atom_Sequence*>(data);
      } else if (port >= Lv2PortFirstControl && port < kLv2ControlEnd) {
        controls_[port - Lv2PortFirstControl] = static_cast<const float*>(data);
      }
      return;
  }
}

void qorLv2::activate() {
  // Whatever sounded before the host stopped the instance is history it must not hear.
  instrument_.resetSound();
  instrument_.resumeProcessing();
}

void qorLv2::deactivate() {
  instrument_.suspendProcessing();
}

bool qorLv2::portValue(int32_t index, float v, float& value) noexcept {
  if (!std::isfinite(v)) return false;
  const FieldRange range = parameterHeldRange(index);
  value = std::clamp(v, range.lowest, range.highest);
  if (parameterIsStepped(index)) value = float(Instrument::nearestStep(value));
  return true;
}

void qorLv2::applyControls() noexcept {
  if (portsTurn_.test_and_set()) return;
  FlagTurn held(portsTurn_, FlagTurn::Won{});
  for (int32_t i = 0; i < kParameterCount; ++i) {
    if (controls_[i] == nullptr) continue;
    float value = 0.0f;
    if (!portValue(i, *controls_[i], value) || !portMoved(i, value)) continue;
    instrument_.playParameter(i, parameterPositionOf(i, value));
    applied_[i].store(value);
    restoredOver_[i] = NAN;
  }
}

bool qorLv2::portMoved(int32_t index, float value) noexcept {
  if (value == applied_[index].load()) {
    restoredOver_[index] = NAN;
    return false;
  }
  return value != restoredOver_[index];
}

void qorLv2::portChanged(uint32_t port, float v) {
  if (port < Lv2PortFirstControl || port >= kLv2ControlEnd) return;
  const auto index = int32_t(port - Lv2PortFirstControl);
  FlagTurn held(portsTurn_);
  float value = 0.0f;
  if (!portValue(index, v, value) || !portMoved(index, value)) return;
  applied_[index].store(value);
  restoredOver_[index] = NAN;
  instrument_.changeParameter(index, parameterPositionOf(index, value));
}

void qorLv2::play(float* left, float* right, int32_t frames) noexcept {
  float* outputs[kMaxAudioChannels] = {left, right};
  instrument_.beginBlock(outputs, frames);
  // The host's parameter changes, at the block's start after what the desk sent before them; the
  // rebuild each makes is its row's alone.
  applyControls();
  const LV2_Atom_Sequence* sequence = midiIn_;
  // Hosts leave the unit unwritten, holding whatever the buffer held before: only beat stamps,
  // which cannot place an event in the block, make a sequence not ours.
  const bool ours = sequence != nullptr && sequence->atom.type == urids_.sequence &&
                    sequence->atom.size >= sizeof(LV2_Atom_Sequence_Body) &&
                    sequence->body.unit != urids_.beatTime;
  const uint32_t size = ours ? sequence->atom.size : 0;
  const auto* body = ours ? reinterpret_cast<const uint8_t*>(&sequence->body) : nullptr;
  uint32_t at = sizeof(LV2_Atom_Sequence_Body);
  int64_t previous = 0;
  // Every event is checked against the size the sequence declares before it is read.
  while (ours && size - at >= sizeof(LV2_Atom_Event)) {
    // Hosts hand sequences on 4-byte boundaries: the 64-bit stamp is copied out, never read in
    // place.
    LV2_Atom_Event event;
    std::memcpy(&event, body + at, sizeof event);
    const uint8_t* bytes = body + at + sizeof event;
    const uint32_t length = event.body.size;
    if (length > size - at - sizeof(LV2_Atom_Event)) break;
    // The last event's padding may lie past the declared size.
    const uint64_t step =
        (uint64_t(sizeof(LV2_Atom_Event)) + length + kAtomAlign - 1) & ~uint64_t(kAtomAlign - 1);
    at = uint32_t(std::min<uint64_t>(size, at + step));
    if (event.body.type != urids_.midiEvent || length == 0 || length > kLongestMidi) continue;
    const uint8_t status = bytes[0];
    if ((status & kStatusBit) == 0 || status >= kSystemStatus) continue;
    // Stamps out of order or beyond the block are held to the block's frames, in order.
    const int64_t frame = std::clamp<int64_t>(event.time.frames, previous, frames);
    previous = frame;
    instrument_.queueMidi(int32_t(frame), status, length > 1 ? bytes[1] : uint8_t(0),
                          length > 2 ? bytes[2] : uint8_t(0));
  }
  // Stamps past the block belong to it too.
  instrument_.endBlock();
}

void qorLv2::notify() noexcept {
  LV2_Atom_Sequence* out = notifyOut_;
  if (out == nullptr) return;
  // The host hands the buffer over with its capacity as the size.
  const uint32_t capacity = out->atom.size;
  if (capacity < sizeof(LV2_Atom_Sequence_Body)) return;
  out->atom.type = urids_.sequence;
  out->atom.size = sizeof(LV2_Atom_Sequence_Body);
  out->body.unit = urids_.frameTime;
  out->body.pad = 0;
  // A notice that does not fit this block waits for the next.
  constexpr uint32_t kNotice = sizeof(LV2_Atom_Event) + sizeof(LV2_Atom_Object_Body);
  if (capacity - sizeof(LV2_Atom_Sequence_Body) < kNotice || !stateEdited_.exchange(false)) return;
  // Copied in, as the input is read: the buffer may lie on a 4-byte boundary only.
  LV2_Atom_Event event = {};
  event.time.frames = 0;
  event.body.size = sizeof(LV2_Atom_Object_Body);
  event.body.type = urids_.object;
  const LV2_Atom_Object_Body object = {.id = 0, .otype = urids_.stateChanged};
  auto* at = reinterpret_cast<uint8_t*>(out + 1);
  std::memcpy(at, &event, sizeof event);
  std::memcpy(at + sizeof event, &object, sizeof object);
  out->atom.size += kNotice;
}

void qorLv2::run(uint32_t frames) noexcept {
  notify();
  float* left = outputs_[0];
  float* right = outputs_[1];
  if (frames == 0 || left == nullptr || right == nullptr) return;
  if (instrument_.processingSuspended()) {
    std::fill_n(left, frames, 0.0f);
    std::fill_n(right, frames, 0.0f);
    return;
  }
  play(left, right, frames > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(frames));
}

// The record is little-endian on every machine the engine builds for, and the program an atom
// the host writes as text: both are portable as they stand.
static_assert(std::endian::native == std::endian::little, "the patch record is stored as it is");

LV2_State_Status qorLv2::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  PatchRecord record;
  int32_t program = 0;
  uint8_t ports[kParameterCount * kPortBytes];
  {
    // The record and the values that made it, as one: no block applies a port in between.
    FlagTurn held(portsTurn_);
    const PatchRecord* state = instrument_.saveState(&program);
    if (state == nullptr) return LV2_STATE_ERR_UNKNOWN;
    record = *state;
    for (int32_t i = 0; i < kParameterCount; ++i)
      putFloat(ports + size_t(i) * kPortBytes, applied_[i].load());
  }
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  LV2_State_Status status =
      store(handle, urids_.patch, &record, sizeof record, urids_.chunk, flags);
  if (status != LV2_STATE_SUCCESS) return status;
  status = store(handle, urids_.program, &program, sizeof program, urids_.integer, flags);
  if (status != LV2_STATE_SUCCESS) return status;
  return store(handle, urids_.ports, ports, sizeof ports, urids_.chunk, flags);
}

LV2_State_Status qorLv2::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  size_t size = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  const void* patch = retrieve(handle, urids_.patch, &size, &type, &flags);
  if (patch == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != urids_.chunk || size != size_t(kPatchBytes)) return LV2_STATE_ERR_BAD_TYPE;
  int32_t program = -1;
  const void* number = retrieve(handle, urids_.program, &size, &type, &flags);
  if (number != nullptr) {
    if (type != urids_.integer || size != sizeof program) return LV2_STATE_ERR_BAD_TYPE;
    std::memcpy(&program, number, sizeof program);
    if (program < 0 || program >= kProgramCount) return LV2_STATE_ERR_BAD_TYPE;
  }
  // Presets and older states keep no port values: their ports are the patch's fields.
  const void* kept = retrieve(handle, urids_.ports, &size, &type, &flags);
  const auto* ports =
      kept != nullptr && type == urids_.chunk && size == size_t(kParameterCount) * kPortBytes
          ? static_cast<const uint8_t*>(kept)
          : nullptr;
  // The host's buffer need not be aligned for the record.
  PatchRecord record;
  std::memcpy(&record, patch, sizeof record);
  FlagTurn held(portsTurn_);
  if (instrument_.restoreState(&record, kPatchBytes, program >= 0 ? &program : nullptr) == 0)
    return LV2_STATE_ERR_UNKNOWN;
  // The ports the host sets back to what it saved with the state then change nothing.
  const PatchRecord* restored = instrument_.saveState();
  for (int32_t i = 0; restored != nullptr && i < kParameterCount; ++i) {
    const float field = parameterFieldOf(*restored, i);
    float value = 0.0f;
    if ((ports != nullptr && portValue(i, getFloat(ports + size_t(i) * kPortBytes), value)) ||
        portValue(i, field, value)) {
      if (std::isnan(restoredOver_[i])) restoredOver_[i] = applied_[i].load();
      applied_[i].store(value);
    }
  }
  return LV2_STATE_SUCCESS;
}

void qorLv2::beginGesture(int32_t index) {
  if (writer_ != nullptr) writer_->touchControl(index, true);
}

void qorLv2::editedValue(int32_t index, float value) {
  if (writer_ != nullptr) writer_->writeControl(index, parameterFieldAt(index, value));
}

void qorLv2::endGesture(int32_t index) {
  if (writer_ != nullptr) writer_->touchControl(index, false);
}

void qorLv2::patchEdited() {
  stateEdited_ = true;
}

void qorLv2::parametersMoved() {
  if (writer_ == nullptr) return;
  const PatchRecord* patch = instrument_.saveState();
  if (patch == nullptr) return;
  // The copy is the instance's own, and the writes may call back into it.
  const PatchRecord moved = *patch;
  // A field beyond its port's range stays unwritten: the port would bring it back clamped.
  for (int32_t i = 0; i < kParameterCount; ++i) {
    const float field = parameterFieldOf(moved, i);
    float value = 0.0f;
    if (portValue(i, field, value) && value == field) writer_->writeControl(i, value);
  }
}
