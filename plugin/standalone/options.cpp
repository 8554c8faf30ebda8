// Reading the command line, every option checked before anything starts.
#include "plugin/standalone/options.h"

#include <charconv>
#include <cstring>

#include "engine/engine_state.h"

const char kUsage[] =
    "usage: kestrune [--no-gui] [--audio jack|alsa|pulse|none] [--device NAME] [--rate HZ]\n"
    "                [--buffer FRAMES] [--midi PORT] [--list-ports] [--patch FILE.bin]\n"
    "                [--program N]\n"
    "  --audio none plays nothing: the window alone, for trying patches without sound.\n";

namespace {

constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 384000;
constexpr int kLongestBuffer = 8192;

bool readNumber(const char* text, int lowest, int highest, int& value) {
  const char* end = text + std::strlen(text);
  const auto [stop, fault] = std::from_chars(text, end, value);
  return fault == std::errc{} && stop == end && value >= lowest && value <= highest;
}

}  // namespace

bool parseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-gui") {
      options.noGui = true;
      continue;
    }
    if (option == "--list-ports") {
      options.listPorts = true;
      continue;
    }
    if (option == "--help" || option == "-h") {
      options.help = true;
      continue;
    }
    const bool takesValue = option == "--audio" || option == "--device" || option == "--rate" ||
                            option == "--buffer" || option == "--midi" || option == "--patch" ||
                            option == "--program";
    if (!takesValue) {
      error = "unknown option " + option;
      return false;
    }
    if (i + 1 >= argc) {
      error = option + " needs a value";
      return false;
    }
    const char* value = argv[++i];
    if (option == "--audio") {
      options.audio = value;
      if (options.audio != "jack" && options.audio != "alsa" && options.audio != "pulse" &&
          options.audio != "none") {
        error = "--audio takes jack, alsa, pulse or none, not " + options.audio;
        return false;
      }
    } else if (option == "--device") {
      options.device = value;
    } else if (option == "--midi") {
      options.midi = value;
    } else if (option == "--patch") {
      options.patch = value;
    } else if (option == "--rate") {
      if (!readNumber(value, kLowestRate, kHighestRate, options.rate)) {
        error = std::string("--rate takes a rate in hertz, not ") + value;
        return false;
      }
    } else if (option == "--buffer") {
      if (!readNumber(value, 1, kLongestBuffer, options.buffer)) {
        error = std::string("--buffer takes a number of frames, not ") + value;
        return false;
      }
    } else if (!readNumber(value, 0, kProgramCount - 1, options.program)) {
      error = std::string("--program takes 0 to 95, not ") + value;
      return false;
    }
  }
  return true;
}
