// The structural check of a Standard MIDI File before the MIDI library parses it. The library
// trusts the lengths it reads and asserts or reads out of bounds on damaged or unusual files, so
// every length, status and data byte is checked here first, and what reaches the library is a
// plain copy holding only what the render needs: channel messages, tempo changes and track ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most ticks a track may span: the largest delta time a file can state, which also keeps the
// library's tick sums inside its integers.
constexpr int64_t kLongestTrackTicks = 0x0FFFFFFF;

// How many data bytes follow a channel message's status byte (0x80 to 0xEF): one for program
// change and channel pressure, two for the rest.
int channelDataBytes(uint8_t status);

struct MidiFileLayout {
  int format = 0;
  int tracks = 0;
  int ticksPerQuarter = 0;
};

// Checks file (the whole MIDI file) and writes into reduced a file of the same format, track
// count and timing that holds every channel message with its status byte written out, every
// tempo change and an end-of-track event closing each track. Sysex and other meta events are
// left out; their delta times carry over to the next event kept. On failure answers false with
// error saying what is wrong and where (no file name; the caller adds it).
bool reduceMidiFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& reduced,
                    MidiFileLayout& layout, std::string& error);
