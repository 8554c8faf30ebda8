// The demo renderer: plays a built-in phrase through the plug-in module exactly as a host would
// (dlopen, VSTPluginMain, the AEffect record) and writes the result as a WAV file.
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"

namespace {

constexpr const char* kToolName = "render";
constexpr const char* kDefaultOutput = "demo.wav";
constexpr const char* kModuleName = "Kestrune.so";
constexpr double kSampleRate = 44100.0;
constexpr int32_t kBlockSize = 512;
constexpr int kChannels = 2;
constexpr double kSecondsPerMinute = 60.0;
// Time between sections for the last notes to ring out before the next program is chosen.
constexpr double kSectionTail = 0.6;
constexpr double kFinalTail = 1.5;

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kPitchBend = 0xE0;
constexpr int kBendCentre = 8192;
constexpr int kSevenBits = 7;
constexpr int kSevenBitMask = 0x7F;

// A note of the phrase, in beats from the start of its section.
struct Note {
  double beat;
  double beats;
  uint8_t key;
  uint8_t velocity;
};

// A pitch-bend position, in beats from the start of its section.
struct Bend {
  double beat;
  int value;
};

// One section plays on one program, found by name; the number is used when no program has it.
struct Section {
  const char* program;
  int32_t programNumber;
  double tempo;  // beats per minute
  double beats;
  std::vector<Note> notes;
  std::vector<Bend> bends;
};

// Notes of a chord struck together.
void addChord(std::vector<Note>& notes, double beat, double beats, uint8_t velocity,
              std::initializer_list<uint8_t> keys) {
  for (uint8_t key : keys)
    notes.push_back({beat, beats, key, velocity});
}

// Equal steps from one beat to another, one per note.
void addLine(std::vector<Note>& notes, double beat, double step, double length, uint8_t velocity,
             std::initializer_list<uint8_t> keys) {
  for (uint8_t key : keys) {
    notes.push_back({beat, length, key, velocity});
    beat += step;
  }
}

std::vector<Section> demoPhrase() {
  std::vector<Section> sections;

  Section bass{"Bass 01", 31, 120.0, 8.0, {}, {}};
  addLine(bass.notes, 0.0, 0.5, 0.42, 110,
          {33, 33, 45, 33, 31, 31, 43, 31, 29, 29, 41, 29, 28, 40, 31, 35});
  sections.push_back(bass);

  Section pad{"Pad 01", 42, 100.0, 8.0, {}, {}};
  addChord(pad.notes, 0.0, 1.9, 90, {45, 57, 60, 64});
  addChord(pad.notes, 2.0, 1.9, 90, {41, 57, 60, 65});
  addChord(pad.notes, 4.0, 1.9, 90, {48, 55, 60, 64});
  addChord(pad.notes, 6.0, 1.9, 90, {43, 55, 59, 62});
  sections.push_back(pad);

  Section keys{"E.Paino 01", 57, 120.0, 8.0, {}, {}};
  addChord(keys.notes, 0.0, 0.9, 100, {57, 60, 64, 67});
  addChord(keys.notes, 1.5, 0.4, 80, {57, 60, 64, 67});
  addChord(keys.notes, 2.0, 0.9, 100, {50, 57, 60, 65});
  addChord(keys.notes, 3.5, 0.4, 80, {50, 57, 60, 65});
  addChord(keys.notes, 4.0, 1.9, 100, {53, 57, 60, 64});
  addChord(keys.notes, 6.0, 1.9, 100, {52, 56, 59, 62});
  sections.push_back(keys);

  Section lead{"Lead 01", 5, 110.0, 8.0, {}, {}};
  lead.notes = {{0.0, 0.95, 76, 100}, {1.0, 0.45, 74, 90},  {1.5, 0.45, 72, 90},
                {2.0, 0.95, 74, 95},  {3.0, 0.95, 76, 100}, {4.0, 1.45, 79, 105},
                {5.5, 0.45, 76, 90},  {6.0, 1.9, 81, 110}};
  // A slow bend of the last note up a whole tone and back; the default range is an octave, over
  // which the upward bend is linear in frequency.
  const int wholeTone = static_cast<int>(kBendCentre * (std::pow(2.0, 2.0 / 12.0) - 1.0) + 0.5);
  const int steps = 8;
  for (int step = 0; step <= steps; ++step) {
    lead.bends.push_back({6.5 + 0.5 * step / steps, kBendCentre + wholeTone * step / steps});
  }
  lead.bends.push_back({7.95, kBendCentre});
  sections.push_back(lead);

  Section bell{"Bell 01", 77, 120.0, 6.0, {}, {}};
  addLine(bell.notes, 0.0, 0.5, 0.45, 95, {81, 84, 88, 93, 91, 88, 84, 86});
  bell.notes.push_back({4.0, 2.0, 88, 100});
  sections.push_back(bell);

  Section drum{"Drum 01", 85, 120.0, 8.0, {}, {}};
  for (int bar = 0; bar < 2; ++bar) {
    const double at = bar * 4.0;
    addLine(drum.notes, at, 1.0, 0.25, 120, {40, 64, 40, 64});
    addLine(drum.notes, at + 0.5, 1.0, 0.2, 70, {76, 76, 76, 76});
  }
  drum.notes.push_back({7.5, 0.25, 52, 110});
  drum.notes.push_back({7.75, 0.25, 46, 110});
  sections.push_back(drum);

  return sections;
}

struct TimedMessage {
  int64_t frame;
  int order;  // at one frame: releases first, so a repeated key starts afresh, then the rest
  MidiMessage message;
};

struct ProgramChange {
  int64_t frame;
  int32_t program;
  std::string name;
};

struct Timeline {
  std::vector<TimedMessage> messages;
  std::vector<ProgramChange> programs;
  int64_t frames = 0;
};

int64_t framesAt(double seconds) {
  return static_cast<int64_t>(seconds * kSampleRate + 0.5);
}

int32_t findProgram(HostedEffect& host, const Section& section) {
  const int32_t count = host.effect()->numPrograms;
  for (int32_t program = 0; program < count; ++program) {
    if (host.programNameIndexed(program) == section.program) return program;
  }
  return std::clamp(section.programNumber, int32_t{0}, std::max(count - 1, int32_t{0}));
}

Timeline buildTimeline(HostedEffect& host, const std::vector<Section>& sections) {
  Timeline timeline;
  int64_t start = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& section = sections[i];
    // Programs change between blocks, as a host changes them from its user-interface thread.
    start = (start + kBlockSize - 1) / kBlockSize * kBlockSize;
    const int32_t program = findProgram(host, section);
    timeline.programs.push_back({start, program, host.programNameIndexed(program)});

    const double secondsPerBeat = kSecondsPerMinute / section.tempo;
    const double origin = static_cast<double>(start) / kSampleRate;
    for (const Note& note : section.notes) {
      const double on = origin + note.beat * secondsPerBeat;
      const double off = on + note.beats * secondsPerBeat;
      timeline.messages.push_back({framesAt(on), 1, {0, kNoteOn, note.key, note.velocity}});
      timeline.messages.push_back({framesAt(off), 0, {0, kNoteOff, note.key, 0}});
    }
    for (const Bend& bend : section.bends) {
      const double at = origin + bend.beat * secondsPerBeat;
      const auto low = static_cast<uint8_t>(bend.value & kSevenBitMask);
      const auto high = static_cast<uint8_t>((bend.value >> kSevenBits) & kSevenBitMask);
      timeline.messages.push_back({framesAt(at), 1, {0, kPitchBend, low, high}});
    }
    const double tail = i + 1 == sections.size() ? kFinalTail : kSectionTail;
    start = framesAt(origin + section.beats * secondsPerBeat + tail);
  }
  timeline.frames = start;
  std::stable_sort(timeline.messages.begin(), timeline.messages.end(),
                   [](const TimedMessage& a, const TimedMessage& b) {
                     return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
                   });
  return timeline;
}

// Plays the timeline block by block into left and right.
void play(HostedEffect& host, const Timeline& timeline, std::vector<float>& left,
          std::vector<float>& right) {
  left.assign(static_cast<size_t>(timeline.frames), 0.0f);
  right.assign(static_cast<size_t>(timeline.frames), 0.0f);
  std::vector<MidiMessage> block;
  block.reserve(timeline.messages.size());
  size_t nextMessage = 0;
  size_t nextProgram = 0;
  for (int64_t begin = 0; begin < timeline.frames; begin += kBlockSize) {
    const int64_t end = std::min(begin + kBlockSize, timeline.frames);
    while (nextProgram < timeline.programs.size() &&
           timeline.programs[nextProgram].frame <= begin) {
      host.setProgram(timeline.programs[nextProgram].program);
      ++nextProgram;
    }
    block.clear();
    while (nextMessage < timeline.messages.size() && timeline.messages[nextMessage].frame < end) {
      MidiMessage message = timeline.messages[nextMessage].message;
      message.deltaFrames = static_cast<int32_t>(timeline.messages[nextMessage].frame - begin);
      block.push_back(message);
      ++nextMessage;
    }
    if (!block.empty()) host.sendMidi(block);
    host.renderStereo(left.data() + begin, right.data() + begin, static_cast<int32_t>(end - begin),
                      kBlockSize);
  }
}

// The Kestrune.so beside this program, which is where the build puts both.
std::string defaultModulePath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kModuleName;
  return (self.parent_path() / kModuleName).string();
}

void fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kToolName, message.c_str());
}

// Writes through a temporary file in the same folder and renames it into place, so a failure
// leaves no partial file under the output name.
bool writeWav(const std::string& path, const std::vector<float>& left,
              const std::vector<float>& right) {
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  temporary.replace_filename("." + target.filename().string() + "." +
                             std::to_string(static_cast<long>(getpid())) + ".tmp");
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    fail(path + ": cannot create a file there: " + std::strerror(errno));
    return false;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(kSampleRate);
  info.channels = kChannels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    fail(path + ": " + sf_strerror(nullptr));
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  std::vector<float> interleaved(left.size() * kChannels);
  for (size_t i = 0; i < left.size(); ++i) {
    interleaved[i * kChannels] = left[i];
    interleaved[i * kChannels + 1] = right[i];
  }
  const auto frames = static_cast<sf_count_t>(left.size());
  const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
  std::string why = written ? "" : sf_strerror(file);
  const int closed = sf_close(file);
  if (written && closed != 0) why = sf_error_number(closed);
  if (!written || closed != 0) {
    fail(path + ": writing failed: " + why);
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    fail(path + ": cannot move the finished file into place: " + std::strerror(errno));
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: %s [-o output.wav] [--plugin path/to/%s]\n"
               "Plays the demo phrase through the plug-in and writes it as a 44.1 kHz stereo "
               "WAV file (default %s).\n",
               kToolName, kModuleName, kDefaultOutput);
}

}  // namespace

int main(int argc, char** argv) {
  std::string output = kDefaultOutput;
  std::string modulePath = defaultModulePath();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return 0;
    } else if (arg == "-o" && hasValue) {
      output = argv[++i];
    } else if (arg == "--plugin" && hasValue) {
      modulePath = argv[++i];
    } else if (arg.rfind("--plugin=", 0) == 0) {
      modulePath = arg.substr(std::strlen("--plugin="));
    } else {
      fail(arg == "-o" || arg == "--plugin" ? arg + " needs a value" : "unknown argument " + arg);
      usage(stderr);
      return 2;
    }
  }
  if (output.empty()) {
    fail("the output path is empty");
    return 2;
  }

  PluginModule module(modulePath);
  if (!module.ok()) {
    fail("cannot load the plug-in: " + module.error());
    return 1;
  }
  std::vector<float> left;
  std::vector<float> right;
  {
    HostedEffect host(module);
    if (!host.ok()) {
      fail(modulePath + ": " + host.error());
      return 1;
    }
    if (host.effect()->numOutputs < 1 || host.effect()->processReplacing == nullptr) {
      fail(modulePath + ": the effect has no outputs to render");
      return 1;
    }
    host.start(static_cast<float>(kSampleRate), kBlockSize);
    const Timeline timeline = buildTimeline(host, demoPhrase());
    host.reserveEvents(timeline.messages.size());
    for (const ProgramChange& change : timeline.programs) {
      std::printf("%6.2f s  program %2d  %s\n", static_cast<double>(change.frame) / kSampleRate,
                  change.program, change.name.c_str());
    }
    play(host, timeline, left, right);
  }

  float peak = 0.0f;
  for (const std::vector<float>* channel : {&left, &right}) {
    for (size_t i = 0; i < channel->size(); ++i) {
      const float sample = (*channel)[i];
      if (!std::isfinite(sample)) {
        fail(modulePath + ": the plug-in produced a non-finite sample at " +
             std::to_string(static_cast<double>(i) / kSampleRate) + " s; nothing written");
        return 1;
      }
      peak = std::max(peak, std::fabs(sample));
    }
  }
  if (peak == 0.0f) {
    fail(modulePath + ": the plug-in produced only silence; nothing written");
    return 1;
  }
  if (!writeWav(output, left, right)) return 1;
  std::printf("wrote %s: %.1f s, peak %.2f dBFS\n", output.c_str(),
              static_cast<double>(left.size()) / kSampleRate, 20.0 * std::log10(peak));
  return 0;
}
