// The cue sheet's text: quoted titles, one FILE, and for each track one index in minutes, seconds
// and the 75 frames a second of a compact disc.
#include "tools/bank_sheet/cue_sheet.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/render/stop_signals.h"

namespace {

constexpr int64_t kCueFramesPerSecond = 75;
constexpr int64_t kSecondsPerMinute = 60;
constexpr size_t kMostTracks = 99;

// A title in quotes; a quote in it would end it early.
std::string quoted(std::string text) {
  for (char& c : text) {
    if (c == '"') c = '\'';
  }
  return '"' + text + '"';
}

}  // namespace

std::string cueSheetPath(const std::string& audioPath) {
  return std::filesystem::path(audioPath).replace_extension(".cue").string();
}

bool writeCueSheet(const std::string& cuePath, const std::string& audioPath,
                   const std::string& title, const std::vector<CueTrack>& tracks, int sampleRate,
                   std::string& error) {
  if (tracks.size() > kMostTracks) {
    error = cuePath + ": " + std::to_string(tracks.size()) +
            " programs are more than the 99 tracks a cue sheet holds";
    return false;
  }
  std::string text = "TITLE " + quoted(title) + "\n";
  // WAVE is the type players take for any audio file they can decode.
  text += "FILE " + quoted(std::filesystem::path(audioPath).filename().string()) + " WAVE\n";
  for (size_t i = 0; i < tracks.size(); ++i) {
    // Rounded down, so that a track never begins after its sound: the silence before it is the
    // earlier track's.
    const int64_t cue = tracks[i].frame * kCueFramesPerSecond / sampleRate;
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n", i + 1);
    text += line;
    text += "    TITLE " + quoted(tracks[i].title) + "\n";
    std::snprintf(line, sizeof line, "    INDEX 01 %02lld:%02lld:%02lld\n",
                  static_cast<long long>(cue / kCueFramesPerSecond / kSecondsPerMinute),
                  static_cast<long long>(cue / kCueFramesPerSecond % kSecondsPerMinute),
                  static_cast<long long>(cue % kCueFramesPerSecond));
    text += line;
  }
  StopSafeReplacement file;
  if (!file.begin(cuePath.c_str()) || !file.write(text.data(), text.size()) ||
      file.commit() != FileReplacement::Replaced) {
    error = cuePath + ": cannot write: " + std::strerror(errno);
    return false;
  }
  return true;
}
