// The program's command line: what it is asked to play through and to start with.
#pragma once

#include <string>

constexpr int kDefaultRate = 48000;
constexpr int kDefaultBuffer = 256;

struct Options {
  bool noGui = false;
  bool listPorts = false;
  bool help = false;
  std::string audio;  // jack, alsa, pulse or none; empty tries JACK, then ALSA
  std::string device;
  std::string midi;  // connect only the MIDI ports whose names contain this
  std::string patch;
  int rate = 0;      // not asked for: kDefaultRate where the audio system takes a rate from us
  int buffer = 0;    // not asked for: kDefaultBuffer likewise
  int program = -1;  // none asked for
};

// Reads argv into options; false with one line of why in error.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

extern const char kUsage[];
