// Command-line parsing for the render tool: long options with "--name value" or "--name=value",
// their short forms, and at most one MIDI file.
#include "tools/render/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tools/render/timeline.h"

namespace {

constexpr const char* kDemoOutput = "demo.wav";

enum class Option { Output, Program, Patch, Rate, Block, Tail, Bits, Plugin };

struct OptionName {
  Option option;
  const char* longName;
  const char* shortName;  // nullptr: none
};

constexpr OptionName kOptions[] = {
    {Option::Output, "--output", "-o"},  {Option::Program, "--program", "-p"},
    {Option::Patch, "--patch", nullptr}, {Option::Rate, "--rate", "-r"},
    {Option::Block, "--block", "-b"},    {Option::Tail, "--tail", "-t"},
    {Option::Bits, "--bits", nullptr},   {Option::Plugin, "--plugin", nullptr},
};

// A whole decimal number from lowest to highest, nothing before or after it.
bool parseWhole(const std::string& text, long lowest, long highest, long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < lowest || parsed > highest) return false;
  value = parsed;
  return true;
}

bool parseSeconds(const std::string& text, double highest, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0 || parsed > highest) {
    return false;
  }
  value = parsed;
  return true;
}

// A path or a name: any text but an empty one.
bool takeText(const std::string& name, const std::string& value, const char* what,
              std::string& into, std::string& error) {
  if (value.empty()) {
    error = name + ": " + what + " is empty";
    return false;
  }
  into = value;
  return true;
}

// Applies one option and its value; false with error set when the value is unusable.
bool apply(const OptionName& option, const std::string& value, RenderOptions& options,
           std::string& error) {
  const std::string name = option.longName;
  const std::string shown = name + " " + value + ": ";
  long number = 0;
  double seconds = 0.0;
  switch (option.option) {
    case Option::Output:
      return takeText(name, value, "the output path", options.outputPath, error);
    case Option::Program:
      return takeText(name, value, "the program number or name", options.program, error);
    case Option::Patch:
      return takeText(name, value, "the patch file path", options.patchPath, error);
    case Option::Plugin:
      return takeText(name, value, "the plug-in path", options.modulePath, error);
    case Option::Rate:
      if (parseWhole(value, kLowestSampleRate, kHighestSampleRate, number)) {
        options.sampleRate = static_cast<int>(number);
        return true;
      }
      error = shown + "the sample rate must be a whole number of hertz from " +
              std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate);
      return false;
    case Option::Block:
      if (parseWhole(value, 1, kLargestBlockSize, number)) {
        options.blockSize = static_cast<int32_t>(number);
        return true;
      }
      error = shown + "the block size must be a whole number of frames from 1 to " +
              std::to_string(kLargestBlockSize);
      return false;
    case Option::Tail:
      if (parseSeconds(value, kLongestTail, seconds)) {
        options.tail = seconds;
        return true;
      }
      error = shown + "the tail must be a number of seconds from 0 to " +
              std::to_string(static_cast<int>(kLongestTail));
      return false;
    case Option::Bits:
      if (value == "16" || value == "24" || value == "32") {
        options.bits = std::atoi(value.c_str());
        return true;
      }
      error = shown + "the bit depth is 16, 24 or 32 (floating point)";
      return false;
  }
  return false;
}

const OptionName* findOption(const std::string& name) {
  for (const OptionName& option : kOptions) {
    if (name == option.longName || (option.shortName != nullptr && name == option.shortName)) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

bool parseOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (arg.empty()) {
        error = "the MIDI file path is empty";
        return false;
      }
      if (!options.midiPath.empty()) {
        error = arg + ": one MIDI file at a time (" + options.midiPath + " is already given)";
        return false;
      }
      options.midiPath = arg;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    std::string name = arg;
    std::string value;
    bool hasValue = false;
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    }
    const OptionName* option = findOption(name);
    if (option == nullptr) {
      error = "unknown option " + name + " (see --help)";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        error = std::string(option->longName) + " needs a value (see --help)";
        return false;
      }
      value = argv[++i];
    }
    if (!apply(*option, value, options, error)) return false;
  }
  if (!options.program.empty() && !options.patchPath.empty()) {
    error = "--program and --patch both choose the sound; give one of them";
    return false;
  }
  if (options.outputPath.empty()) options.outputPath = defaultOutputPath(options.midiPath);
  return true;
}

std::string defaultOutputPath(const std::string& midiPath) {
  if (midiPath.empty()) return kDemoOutput;
  std::filesystem::path name = std::filesystem::path(midiPath).filename();
  name.replace_extension(".wav");
  return name.string();
}

void printUsage(std::FILE* to, const std::string& toolName) {
  std::fprintf(
      to,
      "usage: %s [options] [song.mid]\n"
      "Plays a Standard MIDI File (format 0 or 1; all 16 channels) through the Kestrune plug-in\n"
      "and writes the sound to a WAV, FLAC or Ogg Vorbis file. Without a MIDI file it plays the\n"
      "built-in demo phrase.\n"
      "\n"
      "  -o, --output FILE     where to write; .wav, .flac or .ogg picks the file type, and -\n"
      "                        writes WAV to standard output (default: the MIDI file's name\n"
      "                        with .wav in the current folder, or %s for the demo)\n"
      "  -p, --program P       the program to play: a number from 0 to 95 or a program name\n"
      "                        (default: the plug-in's first program; the demo picks its own)\n"
      "      --patch FILE.bin  play the sound of a patch file saved by the editor\n"
      "  -r, --rate HZ         sample rate, %d to %d (default %d)\n"
      "  -b, --block FRAMES    frames per block handed to the plug-in, 1 to %d (default %d)\n"
      "  -t, --tail SECONDS    time rendered after the last event, 0 to %.0f (default: until\n"
      "                        the sound has died away, %.2f s of silence, at most %.0f s)\n"
      "      --bits N          16, 24 or 32 (floating point); WAV default 32, FLAC 16 or 24\n"
      "                        (default 24); Ogg Vorbis takes none\n"
      "      --plugin PATH     the plug-in module to load (default: the Kestrune.so beside\n"
      "                        this program, else the installed one, else ~/.vst,\n"
      "                        /usr/local/lib/vst or /usr/lib/vst)\n"
      "  -h, --help            show this text\n"
      "\n"
      "Events reach the plug-in as a host sends them: each at its frame within the block, in\n"
      "time order. Program changes in the file are passed on as MIDI, which the plug-in\n"
      "ignores; choose the sound with --program or --patch. Samples beyond full scale are\n"
      "counted and reported. Nothing is written when an input is unusable, the render is\n"
      "silent or holds a non-finite sample. With -o - the messages go to standard error.\n",
      toolName.c_str(), kDemoOutput, kLowestSampleRate, kHighestSampleRate, kDefaultSampleRate,
      kLargestBlockSize, kDefaultBlockSize, kLongestTail, kSilentEnding, kLongestRinging);
}
