// The program's command line: what it is asked to play through and to start with.
#pragma once

#include <string>

struct Options {
  bool noGui = false;
  bool listPorts = false;
  bool help = false;
  std::string audio;  // jack, alsa, pulse or none; empty tries JACK, then ALSA
  std::string device;
  std::string midi;  // connect only the MIDI ports whose names contain this
  std::string patch;
  int rate = 48000;
  int buffer = 256;
  int program = -1;  // none asked for
};

// Reads argv into options; false with one line of why in error.
bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error);

extern const char kUsage[];
