// The bank sheet's audition file as a user hears it: every program played to the end of its
// release, and the cue sheet beside it listing each program at the time its sound begins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int64_t kFramesPerCueFrame = kRate / 75;  // a cue sheet counts 75 frames a second
constexpr double kGapSeconds = 0.5;                 // of silence after each program
constexpr double kDiedAway = 1.0e-3;                // -60 dBFS
constexpr int64_t kEndingFrames = kRate / 20;       // the last 50 ms of a sound

struct Track {
  std::string title;
  int64_t frame;
};

struct Audition {
  std::string error;           // why there is none
  std::vector<float> samples;  // interleaved stereo
  std::string cueFile;         // what the cue sheet's FILE line names
  std::vector<Track> tracks;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the tool once for all the tests and reads what it wrote.
Audition makeAudition() {
  Audition audition;
  const fs::path folder =
      fs::path(::testing::TempDir()) / ("bank_audition_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path sound = folder / "bank.wav";
  const fs::path errors = folder / "stderr";
  std::vector<std::string> args = {
      KESTRUNE_BANK_SHEET, "--plugin",    KESTRUNE_MODULE, "-o", (folder / "bank.png").string(),
      "--audition",        sound.string()};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  while (spawned == 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    audition.error = "bank_sheet failed: " + readText(errors);
    return audition;
  }

  SF_INFO info{};
  SNDFILE* file = sf_open(sound.c_str(), SFM_READ, &info);
  if (file == nullptr || info.channels != 2 || info.samplerate != kRate) {
    audition.error = sound.string() + ": not the stereo file expected";
    if (file != nullptr) sf_close(file);
    return audition;
  }
  audition.samples.resize(static_cast<size_t>(info.frames) * 2);
  sf_readf_float(file, audition.samples.data(), info.frames);
  sf_close(file);

  std::ifstream cue(folder / "bank.cue");
  std::string line;
  while (std::getline(cue, line)) {
    char text[256] = {};
    int minutes = 0, seconds = 0, frames = 0;
    if (std::sscanf(line.c_str(), "FILE \"%255[^\"]\" WAVE", text) == 1) {
      audition.cueFile = text;
    } else if (line.rfind("    TITLE", 0) == 0 &&  // a track's, not the sheet's
               std::sscanf(line.c_str(), " TITLE \"%255[^\"]\"", text) == 1) {
      audition.tracks.push_back({text, -1});
    } else if (std::sscanf(line.c_str(), "    INDEX 01 %d:%d:%d", &minutes, &seconds, &frames) ==
                   3 &&
               !audition.tracks.empty()) {
      audition.tracks.back().frame = ((minutes * 60 + seconds) * 75 + frames) * kFramesPerCueFrame;
    }
  }
  fs::remove_all(folder);
  return audition;
}

const Audition& audition() {
  static const Audition made = makeAudition();
  return made;
}

float loudest(const std::vector<float>& samples, int64_t from, int64_t to) {
  float peak = 0.0f;
  for (int64_t i = 2 * std::max<int64_t>(from, 0); i < 2 * to; ++i)
    peak = std::max(peak, std::fabs(samples[static_cast<size_t>(i)]));
  return peak;
}

int64_t frames(const Audition& made) {
  return static_cast<int64_t>(made.samples.size() / 2);
}

TEST(BankAudition, TheCueSheetListsEveryProgramWhereItsSoundBegins) {
  const Audition& made = audition();
  ASSERT_EQ(made.error, "");
  EXPECT_EQ(made.cueFile, "bank.wav") << "the audio file lies beside its cue sheet";

  PluginModule module(KESTRUNE_MODULE);
  ASSERT_TRUE(module.ok()) << module.error();
  HostedEffect host(module);
  ASSERT_TRUE(host.ok()) << host.error();
  std::vector<std::string> titles;
  for (int32_t program = 0; program < host.effect()->numPrograms; ++program) {
    const std::string name = host.programNameIndexed(program);
    if (!name.empty()) titles.push_back(std::to_string(program) + " " + name);
  }
  ASSERT_EQ(made.tracks.size(), titles.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    SCOPED_TRACE(titles[i]);
    const Track& track = made.tracks[i];
    EXPECT_EQ(track.title, titles[i]);
    ASSERT_GE(track.frame, 0);
    ASSERT_LT(track.frame, frames(made));
    if (i == 0) {
      EXPECT_EQ(track.frame, 0);
    } else {
      EXPECT_EQ(loudest(made.samples, track.frame - kRate / 4, track.frame), 0.0f)
          << "silence leads up to a track";
    }
    // The index is the sound's start rounded down to a cue frame, and a note's first samples
    // may still be 0.
    EXPECT_GT(loudest(made.samples, track.frame, track.frame + 2 * kFramesPerCueFrame), 0.0f)
        << "the sound begins at the index";
  }
}

TEST(BankAudition, EveryProgramIsHeardToTheEndOfItsRelease) {
  const Audition& made = audition();
  ASSERT_EQ(made.error, "");
  ASSERT_FALSE(made.tracks.empty());
  for (size_t i = 0; i < made.tracks.size(); ++i) {
    SCOPED_TRACE(made.tracks[i].title);
    const int64_t begin = made.tracks[i].frame;
    const int64_t end = i + 1 < made.tracks.size() ? made.tracks[i + 1].frame : frames(made);
    int64_t last = end - 1;
    while (last > begin && made.samples[2 * last] == 0.0f && made.samples[2 * last + 1] == 0.0f)
      --last;
    ASSERT_GT(last, begin) << "no sound";
    EXPECT_LT(loudest(made.samples, last - kEndingFrames, last + 1), kDiedAway)
        << "the sound is cut off at " << double(last - begin) / kRate << " s";
    EXPECT_GE(end - last - 1, int64_t(kGapSeconds * kRate) - kFramesPerCueFrame)
        << "half a second of silence before the next program";
  }
}

}  // namespace
