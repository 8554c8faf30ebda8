// Controller state the instrument keeps for each of the 16 MIDI channels (the engine reads channel
// 0), and the MIDI numbers both read.
#pragma once

#include <cstdint>

constexpr int kMidiChannelCount = 16;
constexpr int kMidiNoteCount = 128;

// A status byte has its top bit set and a data byte has not.
constexpr int kStatusByteBit = 0x80;

// Status kinds, the status byte without its channel bits.
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kPolyPressure = 0xA0;
constexpr int kControlChange = 0xB0;
constexpr int kProgramChange = 0xC0;
constexpr int kChannelPressure = 0xD0;
constexpr int kPitchBend = 0xE0;
constexpr int kSystemMessage = 0xF0;
constexpr int kSystemExclusive = 0xF0;
constexpr int kKindBits = 0xF0;
constexpr int kChannelBits = 0x0F;

// Controllers.
constexpr int kCcModulation = 1;
constexpr int kCcDataEntry = 6;
constexpr int kCcVolume = 7;
constexpr int kCcPan = 10;
constexpr int kCcExpression = 11;
constexpr int kCcModLevel = 20;   // the patch's modulation level
constexpr int kCcEnvAttack = 21;  // the patch's envelope attack
constexpr int kCcSustain = 64;
constexpr int kCcRpnLsb = 100;
constexpr int kCcRpnMsb = 101;
constexpr int kCcAllSoundOff = 120;
constexpr int kCcAllNotesOff = 123;
// The pan value that leaves both sides at full gain, as a channel starts.
constexpr int kPanCentre = 63;
// The pitch-bend value that bends nothing, as a channel starts.
constexpr int kBendCentre = 8192;

struct MidiChannelState {
  uint8_t noteVelocity[kMidiNoteCount] = {};  // 0 = not held
  float volume = 1.0f;
  float expression = 1.0f;
  float leftGain = 1.0f;
  float rightGain = 1.0f;
  float bendRatio = 1.0f;
  float modulation = 0.0f;
  float bendRange = 2.0f;  // frequency ratio at full upward bend
  uint8_t rpnLsb = 0;
  uint8_t rpnMsb = 0;
  bool sustainDown = false;             // controller 64 at 64 or more
  bool sustained[kMidiNoteCount] = {};  // let go while the pedal was down, still sounding
};
