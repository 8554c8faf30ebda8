// Tunings: a scale in the Scala text format (.scl), a keyboard mapping in its companion format
// (.kbm), and the frequency each MIDI key plays from the two. Reading the files is the caller's;
// this takes their text and refuses what does not describe a playable tuning, saying why.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/midi_channel.h"

// More than this is no scale a musician plays, and a file that says so is refused.
constexpr int kMostScaleDegrees = 1024;
// A longer description is cut to this (terminator included).
constexpr int kTuningNameBytes = 64;

// The degrees above the unison, each as a frequency ratio; the last is the period the scale
// repeats at (2/1 for an octave).
struct Scale {
  char description[kTuningNameBytes];
  int32_t degreeCount;
  double ratio[kMostScaleDegrees];
};

// Which key plays which degree: the keys first..last are tuned, middle plays the unison,
// reference sounds at referenceFrequency. A pattern of size keys repeats, each repetition a
// formal octave (the degree octaveDegree) higher; size 0 maps every key to the next degree.
struct KeyboardMapping {
  int32_t size;
  int32_t first;
  int32_t last;
  int32_t middle;
  int32_t reference;
  double referenceFrequency;
  int32_t octaveDegree;            // 0: the scale's period
  int16_t degree[kMidiNoteCount];  // kUnmappedKey: the key plays nothing
};
constexpr int16_t kUnmappedKey = -1;

// What was wrong with a file: the line (from 1) and the reason, a text of the program's own.
struct TuningFault {
  int32_t line;
  const char* reason;
};

// The key frequencies; 0 for a key that plays nothing.
struct KeyFrequencies {
  double hz[kMidiNoteCount];
};

// False, with the fault, for text that is no scale or mapping; the outputs are then unspecified.
bool parseScale(std::string_view text, Scale& scale, TuningFault& fault);
bool parseKeyboardMapping(std::string_view text, KeyboardMapping& mapping, TuningFault& fault);

// The mapping used without a .kbm: every key in turn, middle C the unison, A4 at 440 Hz.
KeyboardMapping standardMapping();

// Each key's frequency under the scale and mapping, 0 for one left out or tuned past every audio
// range; false when the reference key plays no degree of the scale or lies past every range
// itself, as nothing could then be tuned from it.
bool keyFrequencies(const Scale& scale, const KeyboardMapping& mapping, KeyFrequencies& keys,
                    TuningFault& fault);
