// Reading a Standard MIDI File into the channel messages a host would send, with the time of
// each in seconds from the tempo map, all tracks merged in time order. Timing in frames and the
// plug-in are for others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// MIDI files this large are not music but damage; the parser would hold every event in memory.
constexpr int64_t kLargestMidiFile = int64_t{64} << 20;

struct MidiFileEvent {
  double seconds;
  uint8_t status;  // a channel message, 0x80 to 0xEF
  uint8_t data1;
  uint8_t data2;  // 0 for messages with one data byte
};

struct MidiSong {
  int format = 0;
  int tracks = 0;
  std::vector<MidiFileEvent> events;  // in time order; events at one time keep the file's order
  uint16_t channels = 0;              // bit n set: channel n + 1 has events
  int notes = 0;                      // note-ons with a velocity
  int programChanges = 0;
  double lastEventSeconds = 0.0;  // of the last channel message; 0 with none
};

// Reads and checks the file at path. On failure answers false with error holding one line that
// begins with path and says what is wrong.
bool readMidiFile(const std::string& path, MidiSong& song, std::string& error);
