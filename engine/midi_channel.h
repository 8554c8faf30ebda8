// Controller state the shell keeps for each of the 16 MIDI channels; the engine reads channel 0.
#pragma once

#include <cstdint>

constexpr int kMidiChannelCount = 16;
constexpr int kMidiNoteCount = 128;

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
