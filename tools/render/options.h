// The render tool's command line: what the user asked for, checked for form before any file is
// read or the plug-in is loaded. Whether the named files exist and hold sense is for later.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

constexpr int kDefaultSampleRate = 44100;
constexpr int kLowestSampleRate = 8000;
constexpr int kHighestSampleRate = 384000;
constexpr int32_t kDefaultBlockSize = 512;
constexpr int32_t kLargestBlockSize = 16384;
constexpr double kLongestTail = 600.0;

struct RenderOptions {
  std::string midiPath;  // empty: the built-in demo
  std::string outputPath;
  std::string modulePath;  // empty: look where the build and the installation put it
  std::string program;     // a number or a name; empty: the plug-in's own choice
  std::string patchPath;
  int sampleRate = kDefaultSampleRate;
  int32_t blockSize = kDefaultBlockSize;
  std::optional<double> tail;  // none: until the sound has died away
  int bits = 0;                // 0: the container's own default
  bool help = false;
};

// Reads the arguments after the program name. On failure answers false with error holding one
// line that names the option or argument at fault.
bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error);

// The output name used when none is given: demo.wav for the demo, else the MIDI file's own name
// with .wav, in the current folder.
std::string defaultOutputPath(const std::string& midiPath);

void printUsage(std::FILE* to, const std::string& toolName);
