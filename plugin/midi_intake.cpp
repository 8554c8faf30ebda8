// The event queue and the per-channel controller state. Applying a record hands the engine call
// to the instrument's target (block_loop.cpp).
#include "plugin/midi_intake.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/portable_math.h"

namespace {

constexpr int kDataBitLimit = 0x80;  // data bytes are seven bits wide
constexpr int kPedalDown = 64;       // controller 64 at this value or above

// Written as the single-precision values they round to, so that every build derives the same
// channel state from the same controller values.
constexpr float kUnitPer127 = 0.007874016f;         // 1/127
constexpr float kOctavePerSemitone = 0.083333336f;  // 1/12
constexpr float kPanLeftStep = 0.015625f;           // 1/64
constexpr float kPanRightStep = 0.016190477f;
static_assert(std::bit_cast<uint32_t>(kPanRightStep) == 0x3C84A1E4u,
              "pan values below the centre must keep their exact gains");
constexpr float kBendStep = 1.0f / 8192.0f;  // exact: a power of two
constexpr int kBendLowBits = 7;

bool dataBytesValid(int kind, uint8_t data1, uint8_t data2) {
  switch (kind) {
    case kNoteOff:
    case kNoteOn:
    case kPolyPressure:
    case kControlChange:
    case kPitchBend:
      return data1 < kDataBitLimit && data2 < kDataBitLimit;
    case kProgramChange:
    case kChannelPressure:
      return data1 < kDataBitLimit;
    default:
      return true;
  }
}

float bendRatioOf(int bend, float range) {
  if (bend > kBendCentre) return float(bend - kBendCentre) * kBendStep * (range - 1.0f) + 1.0f;
  if (bend == kBendCentre) return 1.0f;
  const float lowest = range != 0.0f ? 1.0f / range : 1.0f;
  return lowest + (1.0f - lowest) * float(bend) * kBendStep;
}

void applyController(MidiChannelState& channel, int index, int controller, int value,
                     MidiTarget& target) {
  switch (controller) {
    case kCcModulation:
      channel.modulation = float(value) * kUnitPer127;
      break;
    case kCcDataEntry:
      // Only registered parameter 0, the pitch-bend sensitivity, in semitones.
      if (channel.rpnMsb == 0 && channel.rpnLsb == 0) {
        channel.bendRange = portableExp2(float(value) * kOctavePerSemitone);
      }
      break;
    case kCcVolume:
      channel.volume = float(value) * kUnitPer127;
      break;
    case kCcPan:
      if (value == kPanCentre) {
        channel.leftGain = 1.0f;
        channel.rightGain = 1.0f;
      } else if (value > kPanCentre) {
        channel.leftGain = 1.0f - float(value - kPanCentre) * kPanLeftStep;
        channel.rightGain = 1.0f;
      } else {
        channel.leftGain = 1.0f;
        channel.rightGain = float(value) * kPanRightStep;
      }
      break;
    case kCcExpression:
      channel.expression = float(value) * kUnitPer127;
      break;
    case kCcRpnLsb:
      channel.rpnLsb = uint8_t(value);
      break;
    case kCcRpnMsb:
      channel.rpnMsb = uint8_t(value);
      break;
    case kCcSustain: {
      const bool down = value >= kPedalDown;
      const bool lifted = channel.sustainDown && !down;
      channel.sustainDown = down;
      if (!lifted) break;
      for (int note = 0; note < kMidiNoteCount; ++note) {
        if (!channel.sustained[note]) continue;
        channel.sustained[note] = false;
        target.midiEvent(kNoteOff, int16_t(note), 0);
      }
      break;
    }
    case kCcAllSoundOff:
    case kCcAllNotesOff:
      // The voices do not know their channel: every voice sounding a note held here, by its key
      // or by the pedal, ends, whichever channel started it; all notes off releases them, all
      // sound off silences them at once (in the few milliseconds of a choke, which do not click).
      // The pedal stays as it is.
      for (int note = 0; note < kMidiNoteCount; ++note) {
        if (channel.noteVelocity[note] == 0 && !channel.sustained[note]) continue;
        channel.noteVelocity[note] = 0;
        channel.sustained[note] = false;
        if (controller == kCcAllSoundOff) {
          target.silenceKey(index, note);
        } else {
          target.midiEvent(kNoteOff, int16_t(note), 0);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace

void applyMidiRecord(MidiChannelState (&channels)[kMidiChannelCount], const MidiQueueEntry& record,
                     MidiTarget& target) noexcept {
  const int status = record.status;
  if (status >= kSystemMessage) return;
  const int kind = status & kKindBits;
  const uint8_t data1 = record.data1;
  const uint8_t data2 = record.data2;
  // A data byte with its top bit set is not MIDI; it would also index past the note table.
  if (!dataBytesValid(kind, data1, data2)) return;
  MidiChannelState& channel = channels[status & kChannelBits];
  int16_t first = data1;
  const bool noteOff = kind == kNoteOff || (kind == kNoteOn && data2 == 0);
  switch (kind) {
    case kNoteOff:
    case kNoteOn:
      channel.noteVelocity[data1] = noteOff ? 0 : data2;
      // Let go under the pedal, the key sounds on until the pedal lifts.
      if (noteOff && channel.sustainDown) {
        channel.sustained[data1] = true;
        return;
      }
      if (!noteOff) channel.sustained[data1] = false;
      break;
    case kControlChange:
      applyController(channel, status & kChannelBits, data1, data2, target);
      break;
    case kPitchBend: {
      const int bend = data1 | (data2 << kBendLowBits);
      channel.bendRatio = bendRatioOf(bend, channel.bendRange);
      first = int16_t(bend);
      break;
    }
    default:
      break;
  }
  if (kind != 0) target.midiEvent(int16_t(kind), first, data2);
}
