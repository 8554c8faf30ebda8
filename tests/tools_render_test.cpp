// The render tool run as a user runs it: a MIDI file of several channels and a tempo change
// rendered to each file type, a patch file's sound, the demo, and the refusal of bad inputs and
// options with one line naming the culprit and no file left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/vst_host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// channels_and_tempo.mid, format 1 at 96 ticks per quarter note:
//   track 1: a track name, a time signature, 120 beats a minute at tick 0, 60 from tick 384;
//   track 2, channel 1: notes at ticks 0, 192 and 480, 24 ticks long (the first ended by a
//            running-status note-on of velocity 0);
//   track 3: a sysex message and a program change, then a note on channel 2 at tick 384 and one
//            on channel 10 at tick 576, 24 ticks long; its end of track comes 96 ticks later.
// Through the tempo map the notes start at 0, 1, 2, 3 and 4 s (at 2.5 and 3 s the last two,
// were the change ignored) and the last event, the note-off on channel 10, falls at 4.25 s.
// truncated.mid is the same file cut short inside its last track.
constexpr double kNoteStarts[] = {0.0, 1.0, 2.0, 3.0, 4.0};
constexpr double kLastEvent = 4.25;
constexpr double kStartTolerance = 0.003;   // seconds
constexpr float kAudible = 1.0e-3f;         // -60 dBFS
constexpr double kSilenceBeforeNote = 0.1;  // seconds below kAudible before a start counts

const fs::path kData = KESTRUNE_TEST_DATA;
const std::string kSong = (kData / "channels_and_tempo.mid").string();

struct ToolRun {
  int exitCode = -1;  // -1 when a signal ended the tool
  int signal = 0;
  std::string out;
  std::string err;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Audio {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
};

Audio readAudio(const fs::path& path) {
  Audio audio;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
  if (file == nullptr) {
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return audio;
  }
  audio.samples.resize(static_cast<size_t>(audio.info.frames * audio.info.channels));
  const sf_count_t got = sf_readf_float(file, audio.samples.data(), audio.info.frames);
  EXPECT_EQ(got, audio.info.frames);
  sf_close(file);
  return audio;
}

// Seconds at which the sound rises above kAudible after at least kSilenceBeforeNote below it;
// the start of the file counts as silence.
std::vector<double> noteStarts(const Audio& audio) {
  const auto rate = static_cast<double>(audio.info.samplerate);
  const auto quietNeeded = static_cast<int64_t>(kSilenceBeforeNote * rate);
  std::vector<double> starts;
  int64_t quiet = quietNeeded;
  const auto channels = static_cast<size_t>(audio.info.channels);
  for (size_t frame = 0; frame * channels < audio.samples.size(); ++frame) {
    float loudest = 0.0f;
    for (size_t c = 0; c < channels; ++c) {
      loudest = std::max(loudest, std::fabs(audio.samples[frame * channels + c]));
    }
    if (loudest > kAudible) {
      if (quiet >= quietNeeded) starts.push_back(static_cast<double>(frame) / rate);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return starts;
}

int64_t expectedFrames(double seconds, int rate) {
  return static_cast<int64_t>(seconds * rate + 0.5);
}

// A note of a test's own MIDI file, in seconds; one without an end is never let go.
struct TestNote {
  double on;
  double off;  // < 0: none
  uint8_t key;
  uint8_t velocity;
};

// A format 0 file at 96 ticks a quarter note and the default 120 beats a minute, 192 ticks a
// second, with programChanges program changes at its start; at one tick the releases come first.
std::vector<uint8_t> midiFile(const std::vector<TestNote>& notes, int programChanges = 0) {
  constexpr double kTicksPerSecond = 192.0;
  struct Event {
    uint32_t tick;
    uint8_t status, key, velocity;
  };
  std::vector<Event> events;
  for (int program = 0; program < programChanges; ++program)
    events.push_back({0, 0xC0, uint8_t(program), 0});
  for (const TestNote& note : notes) {
    events.push_back({uint32_t(note.on * kTicksPerSecond + 0.5), 0x90, note.key, note.velocity});
    if (note.off >= 0.0) {
      events.push_back({uint32_t(note.off * kTicksPerSecond + 0.5), 0x80, note.key, 0});
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.status < b.status;
  });
  std::vector<uint8_t> track;
  uint32_t previous = 0;
  auto delta = [&track](uint32_t ticks) {
    uint8_t bytes[5];
    int count = 0;
    do {
      bytes[count++] = uint8_t(ticks & 0x7F);
      ticks >>= 7;
    } while (ticks != 0);
    while (count > 1)
      track.push_back(uint8_t(bytes[--count] | 0x80));
    track.push_back(bytes[0]);
  };
  for (const Event& event : events) {
    delta(event.tick - previous);
    previous = event.tick;
    track.insert(track.end(), {event.status, event.key});
    if (event.status != 0xC0) track.push_back(event.velocity);
  }
  delta(0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                               0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
  const auto length = uint32_t(track.size());
  file.insert(file.end(), {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                           uint8_t(length)});
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// Sixteen keys struck at full velocity together: loud enough to pass full scale.
std::vector<TestNote> cluster(double off) {
  std::vector<TestNote> notes;
  for (uint8_t key = 36; key < 36 + 16 * 3; key += 3)
    notes.push_back({0.0, off, key, 127});
  return notes;
}

bool silentFrame(const Audio& audio, int64_t frame) {
  const auto channels = static_cast<size_t>(audio.info.channels);
  for (size_t c = 0; c < channels; ++c) {
    if (audio.samples[static_cast<size_t>(frame) * channels + c] != 0.0f) return false;
  }
  return true;
}

// Where a started tool's standard output or error goes: a file in the streams folder, one of the
// test's own descriptors, or nowhere, the descriptor closed.
struct Stream {
  enum Kind { File, Descriptor, Closed } kind = File;
  int fd = -1;
};

// Each test runs the tool with its own folders: inputs it makes, outputs the tool writes, and
// the tool's captured streams, so that the output folder holds exactly what the tool left.
class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::path(::testing::TempDir()) /
            ("render_" + std::string(test->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(inputs());
    fs::create_directories(outputs());
    fs::create_directories(root_ / "streams");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path inputs() const { return root_ / "in"; }
  fs::path outputs() const { return root_ / "out"; }

  std::vector<std::string> outputFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outputs())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Starts the tool with the signals a test may send at their default actions, whatever the test
  // runner chose for itself. Answers the child's id, or -1.
  pid_t start(std::vector<std::string> args, Stream out = {}, Stream err = {}) const {
    args.insert(args.begin(), {KESTRUNE_RENDER, "--plugin", KESTRUNE_MODULE});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::pair<int, Stream> streams[] = {{STDOUT_FILENO, out}, {STDERR_FILENO, err}};
    for (const auto& [fd, stream] : streams) {
      const fs::path file = streamFile(fd);
      switch (stream.kind) {
        case Stream::File:
          posix_spawn_file_actions_addopen(&actions, fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                           0644);
          break;
        case Stream::Descriptor:
          posix_spawn_file_actions_adddup2(&actions, stream.fd, fd);
          break;
        case Stream::Closed:
          posix_spawn_file_actions_addclose(&actions, fd);
          break;
      }
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
      return -1;
    }
    return child;
  }

  // Waits for the child and collects what it wrote into the streams folder.
  ToolRun finish(pid_t child) const {
    ToolRun result;
    if (child < 0) return result;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = readText(streamFile(STDOUT_FILENO));
    result.err = readText(streamFile(STDERR_FILENO));
    return result;
  }

  ToolRun run(std::vector<std::string> args, Stream out = {}, Stream err = {}) const {
    return finish(start(std::move(args), out, err));
  }

  fs::path streamFile(int fd) const {
    return root_ / "streams" / (fd == STDOUT_FILENO ? "stdout" : "stderr");
  }

  // The current patch of a fresh instance after selecting program, as a host saves it.
  std::vector<uint8_t> chunkOfProgram(const std::string& program) const {
    PluginModule module(KESTRUNE_MODULE);
    EXPECT_TRUE(module.ok()) << module.error();
    HostedEffect host(module);
    EXPECT_TRUE(host.ok()) << host.error();
    host.start(44100.0f, 512);
    for (int32_t index = 0; index < host.effect()->numPrograms; ++index) {
      if (host.programNameIndexed(index) == program) host.setProgram(index);
    }
    void* data = nullptr;
    const intptr_t size = host.dispatch(effGetChunk, 1, 0, &data);
    if (size <= 0 || data == nullptr) {
      ADD_FAILURE() << "getChunk gave no state";
      return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
  }

  fs::path writeInput(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path path = inputs() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  fs::path root_;
};

struct TimingCase {
  int rate;
  const char* block;
};
// A large block shows an event placed at its block's start instead of its own frame.
const TimingCase kTimings[] = {{44100, "512"}, {48000, "4096"}};

TEST_F(RenderTool, MidiFileLastsToItsLastEventPlusTailAndNotesStartWhereTheFilePutsThem) {
  for (const TimingCase& timing : kTimings) {
    SCOPED_TRACE(timing.rate);
    const fs::path output = outputs() / ("song_" + std::to_string(timing.rate) + ".wav");
    const ToolRun result = run({kSong, "-o", output.string(), "--tail", "1", "--rate",
                                std::to_string(timing.rate), "--block", timing.block});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "") << "nothing on stderr off a terminal, no library warnings";

    const Audio audio = readAudio(output);
    EXPECT_EQ(audio.info.channels, 2);
    EXPECT_EQ(audio.info.samplerate, timing.rate);
    EXPECT_EQ(audio.info.frames, expectedFrames(kLastEvent + 1.0, timing.rate));
    const std::vector<double> starts = noteStarts(audio);
    ASSERT_EQ(starts.size(), std::size(kNoteStarts));
    for (size_t i = 0; i < starts.size(); ++i) {
      EXPECT_NEAR(starts[i], kNoteStarts[i], kStartTolerance) << "note " << i;
    }
  }
}

struct FileTypeCase {
  const char* name;
  const char* bits;  // empty: the type's default
  int format;
};
const FileTypeCase kFileTypes[] = {
    {"song.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"song16.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"song.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"song.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"song16.WAV", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"song24.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
};

TEST_F(RenderTool, ExtensionChoosesTheFileTypeAndBitsItsSamples) {
  constexpr int kRate = 48000;
  constexpr double kTail = 0.5;
  for (const FileTypeCase& type : kFileTypes) {
    SCOPED_TRACE(type.name);
    const fs::path output = outputs() / type.name;
    std::vector<std::string> args = {kSong, "-o", output.string(), "-r", std::to_string(kRate),
                                     "-t",  "0.5"};
    if (*type.bits != '\0') args.insert(args.end(), {"--bits", type.bits});
    const ToolRun result = run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Audio audio = readAudio(output);
    EXPECT_EQ(audio.info.format, type.format);
    EXPECT_EQ(audio.info.samplerate, kRate);
    EXPECT_EQ(audio.info.frames, expectedFrames(kLastEvent + kTail, kRate));
  }
}

TEST_F(RenderTool, PatchFilePlaysTheSoundItHolds) {
  const std::vector<uint8_t> bell = chunkOfProgram("Bell 01");
  ASSERT_FALSE(bell.empty());
  const fs::path patch = writeInput("bell.bin", bell);
  const fs::path byPatch = outputs() / "patch.wav";
  const fs::path byProgram = outputs() / "program.wav";
  const fs::path byDefault = outputs() / "default.wav";
  ASSERT_EQ(run({kSong, "-o", byPatch.string(), "--patch", patch.string()}).exitCode, 0);
  ASSERT_EQ(run({kSong, "-o", byProgram.string(), "--program", "Bell 01"}).exitCode, 0);
  ASSERT_EQ(run({kSong, "-o", byDefault.string()}).exitCode, 0);
  EXPECT_EQ(readAudio(byPatch).samples, readAudio(byProgram).samples);
  EXPECT_NE(readAudio(byPatch).samples, readAudio(byDefault).samples)
      << "the bell must differ from the first program for this test to show anything";
}

TEST_F(RenderTool, WithoutMidiFileRendersTheDemo) {
  const fs::path output = outputs() / "demo.wav";
  const ToolRun result = run({"-o", output.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Audio audio = readAudio(output);
  EXPECT_GT(audio.info.frames, 20 * audio.info.samplerate);
  EXPECT_NE(result.out.find("Bell 01"), std::string::npos) << result.out;
}

struct RefusalCase {
  const char* why;
  std::vector<std::string> args;  // "IN/" and "OUT/" stand for the test's folders
  const char* named;              // what the one line must name
  int exitCode;
};

const RefusalCase kRefusals[] = {
    {"missing MIDI file",
     {"IN/nowhere.mid", "-o", "OUT/a.wav"},
     "nowhere.mid: cannot be opened: No such file or directory",
     1},
    // Opening a named pipe to read it would wait for a writer that never comes.
    {"MIDI file a named pipe",
     {"IN/pipe.mid", "-o", "OUT/a.wav"},
     "pipe.mid: is a named pipe, not a MIDI file",
     1},
    {"MIDI file a folder", {"IN/", "-o", "OUT/a.wav"}, "in/: is a folder, not a MIDI file", 1},
    {"MIDI file a device",
     {"/dev/null", "-o", "OUT/a.wav"},
     "/dev/null: is a device, not a MIDI file",
     1},
    {"output a folder", {"IN/song.mid", "-o", "OUT/"}, "out/: names a folder, not a file", 2},
    {"output an existing folder",
     {"IN/song.mid", "-o", "IN/folder.wav"},
     "folder.wav: names a folder, not a file",
     2},
    {"truncated MIDI file",
     {KESTRUNE_TEST_DATA "/truncated.mid", "-o", "OUT/a.wav"},
     "truncated.mid: is cut short",
     1},
    {"not a MIDI file", {"IN/text.mid", "-o", "OUT/a.wav"}, "text.mid", 1},
    {"two MIDI files", {"IN/song.mid", "IN/other.mid", "-o", "OUT/a.wav"}, "other.mid", 2},
    {"sample rate", {"IN/song.mid", "-r", "1000", "-o", "OUT/a.wav"}, "--rate 1000", 2},
    {"block size", {"IN/song.mid", "--block", "0", "-o", "OUT/a.wav"}, "--block 0", 2},
    {"tail", {"IN/song.mid", "--tail=-1", "-o", "OUT/a.wav"}, "--tail -1", 2},
    {"bit depth", {"IN/song.mid", "--bits", "20", "-o", "OUT/a.wav"}, "--bits 20", 2},
    {"float FLAC", {"IN/song.mid", "--bits", "32", "-o", "OUT/a.flac"}, "a.flac", 2},
    {"Ogg bit depth", {"IN/song.mid", "--bits", "16", "-o", "OUT/a.ogg"}, "a.ogg", 2},
    {"unknown type", {"IN/song.mid", "-o", "OUT/a.mp3"}, "a.mp3", 2},
    {"unknown option", {"IN/song.mid", "--loud", "-o", "OUT/a.wav"}, "--loud", 2},
    {"option without value", {"IN/song.mid", "-o", "OUT/a.wav", "--rate"}, "--rate", 2},
    {"program number", {"IN/song.mid", "-p", "96", "-o", "OUT/a.wav"}, "--program 96", 2},
    {"program name", {"IN/song.mid", "-p", "Tuba 99", "-o", "OUT/a.wav"}, "Tuba 99", 2},
    {"missing patch",
     {"IN/song.mid", "--patch", "IN/gone.bin", "-o", "OUT/a.wav"},
     "gone.bin: cannot be opened: No such file or directory",
     1},
    {"short patch", {"IN/song.mid", "--patch", "IN/short.bin", "-o", "OUT/a.wav"}, "short.bin", 1},
    {"patch length field",
     {"IN/song.mid", "--patch", "IN/longer.bin", "-o", "OUT/a.wav"},
     "longer.bin: is not a patch: its length field does not match its size",
     1},
    {"patch over 2 GiB",
     {"IN/song.mid", "--patch", "IN/huge.bin", "-o", "OUT/a.wav"},
     "huge.bin",
     1},
    {"foreign patch",
     {"IN/song.mid", "--patch", "IN/foreign.bin", "-o", "OUT/a.wav"},
     "foreign.bin: the plug-in refused it",
     1},
    {"program and patch",
     {"IN/song.mid", "-p", "1", "--patch", "IN/short.bin", "-o", "OUT/a.wav"},
     "--patch",
     2},
};

TEST_F(RenderTool, RefusesBadInputsAndOptionsWithOneLineAndNoOutput) {
  fs::copy_file(kSong, inputs() / "song.mid");
  fs::copy_file(kSong, inputs() / "other.mid");
  writeInput("text.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I', '\n'});
  ASSERT_EQ(mkfifo((inputs() / "pipe.mid").c_str(), 0600), 0);
  fs::create_directory(inputs() / "folder.wav");
  writeInput("short.bin", std::vector<uint8_t>(100));
  // A record whose length field (offset 36, little-endian) says 240, one byte longer.
  std::vector<uint8_t> longer(241);
  longer[36] = 240;
  writeInput("longer.bin", longer);
  // Right length, wrong header: the plug-in's check is the last word.
  std::vector<uint8_t> foreign(240);
  foreign[36] = 240;
  writeInput("foreign.bin", foreign);
  {
    // Sparse, so it costs no disk; refused from its size alone.
    const fs::path huge = writeInput("huge.bin", {});
    fs::resize_file(huge, (uintmax_t{1} << 31) + 240);
  }

  for (const RefusalCase& refusal : kRefusals) {
    SCOPED_TRACE(refusal.why);
    std::vector<std::string> args = refusal.args;
    for (std::string& arg : args) {
      if (arg.rfind("IN/", 0) == 0) arg = (inputs() / arg.substr(3)).string();
      if (arg.rfind("OUT/", 0) == 0) arg = (outputs() / arg.substr(4)).string();
    }
    const ToolRun result = run(args);
    EXPECT_EQ(result.exitCode, refusal.exitCode) << result.err;
    EXPECT_NE(result.err.find(refusal.named), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("render: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(outputFiles().empty()) << outputFiles().front();
  }
}

struct ReportCase {
  std::string song;
  const char* summary;
  const char* programChanges;  // nullptr: no line about them
};

TEST_F(RenderTool, TheReportCountsInWords) {
  const fs::path single = writeInput("single.mid", midiFile({{0.0, 0.5, 60, 100}}));
  const fs::path three = writeInput("three.mid", midiFile({{0.0, 0.5, 60, 100}}, 3));
  const ReportCase kReports[] = {
      {kSong, "format 1, 3 tracks, 5 notes on channels 1, 2 and 10", "1 program change"},
      {single.string(), "format 0, 1 track, 1 note on channel 1", nullptr},
      {three.string(), "format 0, 1 track, 1 note on channel 1", "3 program changes"},
  };
  for (const ReportCase& c : kReports) {
    SCOPED_TRACE(c.song);
    const ToolRun result = run({c.song, "-o", (outputs() / "a.wav").string(), "-t", "0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(c.song + ": " + c.summary + "\n"), std::string::npos) << result.out;
    const std::string ignored = " ignored: the tool plays one program; choose it with -p\n";
    if (c.programChanges == nullptr) {
      EXPECT_EQ(result.out.find(ignored), std::string::npos) << result.out;
    } else {
      EXPECT_NE(result.out.find("\n" + std::string(c.programChanges) + ignored), std::string::npos)
          << result.out;
    }
  }
}

// Exactly silent frames at the end of a render that waits for its sound to die away.
constexpr double kSilentEnding = 0.25;

struct EndingCase {
  const char* program;
  const char* block;
};
// The pad rings for seconds after its keys are let go, past any short fixed tail; the drum is
// over sooner. The length must not depend on where the blocks fall.
const EndingCase kEndings[] = {
    {"Pad 06", "64"}, {"Pad 06", "4096"}, {"Drum 01", "64"}, {"Drum 01", "4096"}};

TEST_F(RenderTool, ByDefaultTheRenderLastsUntilTheSoundHasDiedAway) {
  std::map<std::string, int64_t> lengths;
  for (const EndingCase& ending : kEndings) {
    SCOPED_TRACE(std::string(ending.program) + ", block " + ending.block);
    const fs::path output = outputs() / "ending.wav";
    const ToolRun result =
        run({kSong, "-o", output.string(), "-p", ending.program, "-b", ending.block});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Audio audio = readAudio(output);
    const int64_t quiet = expectedFrames(kSilentEnding, audio.info.samplerate);
    ASSERT_GT(audio.info.frames, expectedFrames(kLastEvent, audio.info.samplerate) + quiet);
    for (int64_t frame = audio.info.frames - quiet; frame < audio.info.frames; ++frame) {
      ASSERT_TRUE(silentFrame(audio, frame))
          << "sound at frame " << frame << " of " << audio.info.frames;
    }
    EXPECT_FALSE(silentFrame(audio, audio.info.frames - quiet - 1))
        << "the sound ends exactly where the silence that ends the file begins";
    const auto [known, added] = lengths.emplace(ending.program, audio.info.frames);
    EXPECT_EQ(known->second, audio.info.frames) << "another block size gave another length";
  }
  EXPECT_GT(lengths["Pad 06"], lengths["Drum 01"]);
}

TEST_F(RenderTool, ANoteNeverLetGoIsCutOffAMinuteAfterTheLastEvent) {
  constexpr int kRate = 8000;
  const fs::path song =
      writeInput("held.mid", midiFile({{0.0, -1.0, 60, 100}, {1.0, 1.5, 64, 100}}));
  const fs::path output = outputs() / "held.wav";
  const ToolRun result = run({song.string(), "-o", output.string(), "-r", std::to_string(kRate)});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(readAudio(output).info.frames, expectedFrames(1.5 + 60.0, kRate));
  EXPECT_NE(result.out.find("still sounding"), std::string::npos) << result.out;
}

// Counted before any encoder sees them: integer samples are clipped, Vorbis and float WAV keep
// the values for a player to clip, and every type is told.
TEST_F(RenderTool, SamplesBeyondFullScaleAreReportedForEveryFileType) {
  const fs::path song = writeInput("cluster.mid", midiFile(cluster(2.0)));
  const fs::path reference = outputs() / "float.wav";
  const std::vector<std::string> common = {song.string(), "-p", "Pad 08", "-t", "1"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"-o", reference.string()});
  const ToolRun floatRun = run(args);
  ASSERT_EQ(floatRun.exitCode, 0) << floatRun.err;
  const Audio audio = readAudio(reference);
  const auto beyond = std::count_if(audio.samples.begin(), audio.samples.end(),
                                    [](float sample) { return std::fabs(sample) > 1.0f; });
  ASSERT_GT(beyond, 0) << "the cluster must pass full scale for this test to show anything";
  const std::string counted = std::to_string(beyond) + " samples ";

  const std::pair<const char*, const char*> kTypes[] = {{"float.wav", ""},
                                                        {"int16.wav", "16"},
                                                        {"int24.wav", "24"},
                                                        {"song.flac", ""},
                                                        {"song.ogg", ""}};
  for (const auto& [name, bits] : kTypes) {
    SCOPED_TRACE(name);
    args = common;
    args.insert(args.end(), {"-o", (outputs() / name).string()});
    if (*bits != '\0') args.insert(args.end(), {"--bits", bits});
    const ToolRun result = run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(counted), std::string::npos) << result.out;
  }
}

// The render of an hour waits until its unfinished file appears, and is then stopped.
TEST_F(RenderTool, AStopSignalRemovesTheUnfinishedFileAndEndsTheToolByThatSignal) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT dumps one by default
  const fs::path song = writeInput("hour.mid", midiFile(cluster(3600.0)));
  const fs::path output = outputs() / "hour.flac";
  const int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGPIPE};
  for (const int stop : kStops) {
    SCOPED_TRACE(strsignal(stop));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, outputs().c_str(), IN_CREATE), 0);
    const pid_t child = start({song.string(), "-o", output.string()});
    ASSERT_GT(child, 0);
    const int exited = int(syscall(SYS_pidfd_open, child, 0));
    bool created = false;
    while (!created) {
      pollfd waits[] = {{watch, POLLIN, 0}, {exited, POLLIN, 0}};
      ASSERT_GT(poll(waits, exited >= 0 ? 2 : 1, -1), 0) << std::strerror(errno);
      if ((waits[1].revents & POLLIN) != 0) break;
      alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        created = created || std::string(event->name).find(".tmp") != std::string::npos;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    if (exited >= 0) close(exited);
    EXPECT_TRUE(created) << "the tool ended before it began its file";
    kill(child, stop);
    const ToolRun result = finish(child);
    EXPECT_EQ(result.signal, stop) << "exit code " << result.exitCode << ": " << result.err;
    EXPECT_TRUE(outputFiles().empty()) << outputFiles().front();
    if (stop != SIGPIPE) {
      EXPECT_NE(result.err.find(std::string("render: stopped by SIG") + sigabbrev_np(stop) + "; " +
                                output.string() + " not written\n"),
                std::string::npos)
          << result.err;
    }
  }
}

// What the stream holds, read to its end while the tool writes it.
std::vector<uint8_t> readAll(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Standard output carries a WAV stream whose lengths are unknown while it is written; a file
// given as standard output gets them put right. Either way the samples are those of a file.
TEST_F(RenderTool, DashWritesTheWavToStandardOutputAndTheReportToStandardError) {
  for (const char* bits : {"", "16", "24"}) {
    SCOPED_TRACE(*bits == '\0' ? "default" : bits);
    std::vector<std::string> args = {kSong, "-t", "0.5"};
    if (*bits != '\0') args.insert(args.end(), {"--bits", bits});
    std::vector<std::string> toFile = args;
    toFile.insert(toFile.end(), {"-o", (outputs() / "file.wav").string()});
    ASSERT_EQ(run(toFile).exitCode, 0);
    const Audio file = readAudio(outputs() / "file.wav");
    args.insert(args.end(), {"-o", "-"});

    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const pid_t child = start(args, {Stream::Descriptor, pipeEnds[1]});
    close(pipeEnds[1]);
    const std::vector<uint8_t> piped = readAll(pipeEnds[0]);
    close(pipeEnds[0]);
    const ToolRun result = finish(child);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("wrote standard output"), std::string::npos) << result.err;
    ASSERT_GT(piped.size(), 44u);
    EXPECT_EQ(le32(piped, 4), 0xFFFFFFFFu) << "a stream's length is not known at its start";
    const fs::path pipedFile = writeInput("piped.wav", piped);
    const Audio fromPipe = readAudio(pipedFile);
    EXPECT_EQ(fromPipe.info.format, file.info.format);
    EXPECT_EQ(fromPipe.samples, file.samples);

    const ToolRun intoFile = run(args);  // standard output is the streams folder's file
    ASSERT_EQ(intoFile.exitCode, 0) << intoFile.err;
    const std::string stream = readText(streamFile(STDOUT_FILENO));
    const std::vector<uint8_t> written(stream.begin(), stream.end());
    ASSERT_GT(written.size(), 44u);
    EXPECT_EQ(le32(written, 4), written.size() - 8);
    EXPECT_EQ(readAudio(streamFile(STDOUT_FILENO)).samples, file.samples);
  }
  EXPECT_EQ(outputFiles(), std::vector<std::string>{"file.wav"}) << "no file beside the stream";
}

// Sound is no text for a terminal: refused before anything is read or loaded.
TEST_F(RenderTool, DashRefusesAStandardOutputThatIsATerminal) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(screen, 0) << std::strerror(errno);
  const ToolRun result = run({kSong, "-o", "-"}, {Stream::Descriptor, screen});
  close(screen);
  close(terminal);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_EQ(result.err,
            "render: -o -: standard output is a terminal; send the sound into a pipe "
            "or a file\n");
}

TEST_F(RenderTool, AStandardOutputNoOneReadsEndsTheToolBySigpipe) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  const pid_t child = start({kSong, "-o", "-"}, {Stream::Descriptor, pipeEnds[1]});
  close(pipeEnds[1]);
  char riff[4] = {};
  ASSERT_EQ(read(pipeEnds[0], riff, sizeof riff), ssize_t(sizeof riff));
  EXPECT_EQ(std::string(riff, sizeof riff), "RIFF");
  close(pipeEnds[0]);
  const ToolRun result = finish(child);
  EXPECT_EQ(result.signal, SIGPIPE) << "exit code " << result.exitCode << ": " << result.err;
}

struct ErrorStreamCase {
  const char* why;
  enum { Closed, NoReader, Full } stream;
  bool refused;  // a bad input, which is told on standard error
};
const ErrorStreamCase kErrorStreams[] = {
    {"closed", ErrorStreamCase::Closed, true},
    {"closed, good render", ErrorStreamCase::Closed, false},
    {"pipe no one reads", ErrorStreamCase::NoReader, true},
    {"pipe no one reads, good render", ErrorStreamCase::NoReader, false},
    {"full pipe that does not wait", ErrorStreamCase::Full, true},
};

TEST_F(RenderTool, AStandardErrorThatTakesNothingNeverEndsTheTool) {
  for (const ErrorStreamCase& errors : kErrorStreams) {
    SCOPED_TRACE(errors.why);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    if (errors.stream == ErrorStreamCase::NoReader) close(pipeEnds[0]);
    if (errors.stream == ErrorStreamCase::Full) {
      fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
      const std::vector<char> filler(1 << 12, 'x');
      while (write(pipeEnds[1], filler.data(), filler.size()) > 0) {
      }
    }
    const Stream err = errors.stream == ErrorStreamCase::Closed
                           ? Stream{Stream::Closed}
                           : Stream{Stream::Descriptor, pipeEnds[1]};
    const fs::path output = outputs() / "a.wav";
    const std::string song = errors.refused ? (inputs() / "nowhere.mid").string() : kSong;
    const ToolRun result = run({song, "-o", output.string(), "-t", "0.5"}, {}, err);
    close(pipeEnds[1]);
    if (errors.stream != ErrorStreamCase::NoReader) close(pipeEnds[0]);
    EXPECT_EQ(result.signal, 0);
    if (errors.refused) {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_TRUE(outputFiles().empty()) << outputFiles().front();
    } else {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(readAudio(output).info.frames, expectedFrames(kLastEvent + 0.5, 44100));
      fs::remove(output);
    }
  }
}

}  // namespace
