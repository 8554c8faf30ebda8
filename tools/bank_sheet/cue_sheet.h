// The audition file's cue sheet: a track for each program at the time its sound begins, which
// players read to list the programs by name and skip from one to the next. What the times are is
// the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CueTrack {
  std::string title;
  int64_t frame;  // where the track begins in the audio file
};

// The name the cue sheet of an audio file takes: the audio file's with .cue.
std::string cueSheetPath(const std::string& audioPath);

// Writes the cue sheet of the audio file at audioPath, which it names without its folder since
// the two lie side by side, to a file that appears at cuePath only whole. On failure answers
// false with error naming cuePath.
bool writeCueSheet(const std::string& cuePath, const std::string& audioPath,
                   const std::string& title, const std::vector<CueTrack>& tracks, int sampleRate,
                   std::string& error);
