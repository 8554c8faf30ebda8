// What the render plays, in frames: MIDI messages at their frames and program changes between
// blocks, and how many frames to render. Built from a MIDI file or from the demo phrase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"
#include "tools/render/midi_file.h"

// Longer renders are refused: a day of audio is far past any song, and frame counts stay well
// inside 64 bits at every rate.
constexpr double kLongestRender = 24.0 * 60.0 * 60.0;

struct TimedMessage {
  int64_t frame;
  MidiMessage message;  // deltaFrames is set when the message is placed in its block
};

struct ProgramChange {
  int64_t frame;
  int32_t program;
  std::string name;
};

// A fixed tail cuts a long release short and ends the file on a click; the voices themselves end
// in exact silence. A render that waits for it stops once the output has been exactly 0 for
// kSilentEnding seconds after the last message, and kLongestRinging seconds after that message
// at the latest, for a note that is never let go.
constexpr double kSilentEnding = 0.25;
constexpr double kLongestRinging = 60.0;

struct Timeline {
  std::vector<TimedMessage> messages;  // in the order they are sent
  std::vector<ProgramChange> programs;
  int64_t frames = 0;  // the most that is rendered
  // Frames of exact silence after quietAfter that end the render early; 0: all frames are.
  int64_t silentEnding = 0;
  int64_t quietAfter = 0;
};

// The frame at which a time falls, to the nearest frame. seconds is from 0 to kLongestRender.
int64_t framesAt(double seconds, double sampleRate);

// The song's messages at their frames, followed by tail seconds after its last event.
Timeline timelineFromSong(const MidiSong& song, double sampleRate, double tail);

// Makes the timeline end in silence after its last message, rendering at most longest seconds
// past that message.
void endWhenSilent(Timeline& timeline, double sampleRate, double longest);
