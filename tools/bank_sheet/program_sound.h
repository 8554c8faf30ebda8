// What each program plays for the sheet and the audition file: a note or chord suited to the
// family its name begins with, held, then released until the sound has died away, in an instance of
// its own. What the sound shows is the analysis's; where it goes, the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"

constexpr int kSampleRate = 44100;
constexpr double kHoldSeconds = 1.5;
constexpr double kLongestRelease = 30.0;  // seconds after the keys are let go, at most
constexpr uint8_t kVelocity = 100;
constexpr int kHoldFrames = static_cast<int>(kHoldSeconds * kSampleRate);
constexpr int kLongestSoundFrames = kHoldFrames + static_cast<int>(kLongestRelease * kSampleRate);
constexpr int kBlockFrames = 512;

struct Sound {
  std::vector<float> left, right;  // to the last sample that is not 0, and no shorter than the hold
  bool stillSounding = false;      // the release was cut off at kLongestRelease
};

// The keys a program of this name plays: effects and anything without a family play middle C.
std::vector<uint8_t> notesFor(const std::string& name);

// The keys as the sheet shows them, e.g. "60+64+67".
std::string describeNotes(const std::vector<uint8_t>& notes);

// Plays the program in a new instance, so that no tail of the one before reaches it: kHoldFrames
// with the keys down, then their release until the output is silent. On failure error says what
// the plug-in did wrong, naming modulePath.
bool renderProgram(const PluginModule& module, const std::string& modulePath, int program,
                   const std::vector<uint8_t>& notes, Sound& sound, std::string& error);
