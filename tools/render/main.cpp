// The render tool: plays a MIDI file, or the built-in demo phrase, through the plug-in module
// exactly as a host would (dlopen, VSTPluginMain, the AEffect record) and writes the sound to a
// WAV, FLAC or Ogg Vorbis file, or WAV to standard output. Every input is checked before the
// plug-in is loaded.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/patch_record.h"
#include "persist/patch_file.h"
#include "tools/host/vst_host.h"
#include "tools/render/audio_file.h"
#include "tools/render/demo_phrase.h"
#include "tools/render/midi_file.h"
#include "tools/render/options.h"
#include "tools/render/plugin_location.h"
#include "tools/render/progress.h"
#include "tools/render/render_loop.h"
#include "tools/render/stop_signals.h"
#include "tools/render/timeline.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kMidiChannels = 16;
constexpr double kSecondsPerHour = 3600.0;
constexpr double kDecibelsPerDecade = 20.0;

std::string gToolName = "render";

// Standard output carries the sound when it is the output; the report then goes beside the
// errors.
bool gReportToStandardError = false;

void fail(const std::string& message) {
  writeStandardError(gToolName + ": " + message + "\n");
}

void report(const std::string& line) {
  if (gReportToStandardError) {
    writeStandardError(line + "\n");
  } else {
    std::fputs((line + "\n").c_str(), stdout);
  }
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

std::string counted(long count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

bool isWholeNumber(const std::string& text) {
  return !text.empty() && text.size() < 10 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// A program given by number or by name; names match exactly, else ignoring case.
bool resolveProgram(HostedEffect& host, const std::string& wanted, int32_t& program,
                    std::string& error) {
  const int32_t count = host.effect()->numPrograms;
  if (isWholeNumber(wanted)) {
    program = static_cast<int32_t>(std::stol(wanted));
    if (program < count) return true;
    error = "--program " + wanted + ": the plug-in has programs 0 to " + std::to_string(count - 1);
    return false;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t candidate = 0; candidate < count; ++candidate) {
      const std::string name = host.programNameIndexed(candidate);
      if (pass == 0 ? name == wanted : strcasecmp(name.c_str(), wanted.c_str()) == 0) {
        program = candidate;
        return true;
      }
    }
  }
  error = "--program '" + wanted + "': no program has that name";
  return false;
}

// The sound's name as the patch file holds it; the plug-in keeps naming the program it had.
std::string patchName(const PatchRecord& patch) {
  return std::string(patch.patchName, strnlen(patch.patchName, sizeof(patch.patchName)));
}

std::string channelList(uint16_t channels) {
  std::vector<std::string> numbers;
  for (int channel = 0; channel < kMidiChannels; ++channel) {
    if ((channels >> channel) & 1) numbers.push_back(std::to_string(channel + 1));
  }
  std::string text = numbers.size() == 1 ? "channel " : "channels ";
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += numbers[i];
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreams();
  if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') {
    gToolName = std::filesystem::path(argv[0]).filename().string();
  }
  RenderOptions options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    fail(error);
    return kExitUsage;
  }
  if (options.help) {
    printUsage(stdout, gToolName);
    return 0;
  }
  const bool toStandardOutput = options.outputPath == kStandardOutput;
  gReportToStandardError = toStandardOutput;
  OutputFormat format;
  if (!chooseOutputFormat(options.outputPath, options.bits, format, error)) {
    fail(error);
    return kExitUsage;
  }
  if (toStandardOutput && isatty(STDOUT_FILENO) == 1) {
    fail("-o -: standard output is a terminal; send the sound into a pipe or a file");
    return kExitUsage;
  }
  catchStopSignals(gToolName, toStandardOutput ? "the sound on standard output is cut short"
                                               : options.outputPath + " not written");

  for (const std::string* input : {&options.midiPath, &options.patchPath}) {
    std::error_code ignored;
    if (!toStandardOutput && !input->empty() &&
        std::filesystem::equivalent(*input, options.outputPath, ignored)) {
      fail(options.outputPath + ": is also an input; name another output file");
      return kExitUsage;
    }
  }

  // The inputs are read first, so that a bad file is reported before anything is loaded.
  const bool playSong = !options.midiPath.empty();
  MidiSong song;
  if (playSong) {
    if (!readMidiFile(options.midiPath, song, error)) {
      fail(error);
      return kExitFailure;
    }
    if (song.notes == 0) {
      fail(options.midiPath + ": holds no notes to play");
      return kExitFailure;
    }
    if (song.lastEventSeconds + options.tail.value_or(kLongestRinging) > kLongestRender) {
      fail(options.midiPath + ": lasts " +
           std::to_string(static_cast<long>(song.lastEventSeconds / kSecondsPerHour)) +
           " hours; the render stops at " +
           std::to_string(static_cast<long>(kLongestRender / kSecondsPerHour)));
      return kExitFailure;
    }
  }
  PatchRecord patch{};
  int32_t patchSize = 0;
  if (!options.patchPath.empty()) {
    const PatchFileStatus status = readPatchFile(options.patchPath.c_str(), patch, patchSize);
    const int why = errno;
    if (status != PatchFileRead) {
      fail(options.patchPath + ": " + patchFileStatusText(status) +
           (status == PatchFileNotOpened ? std::string(": ") + std::strerror(why) : ""));
      return kExitFailure;
    }
  }

  std::string modulePath = options.modulePath;
  if (modulePath.empty()) modulePath = findModule();
  if (modulePath.empty()) {
    fail(moduleNotFound());
    return kExitFailure;
  }
  PluginModule module(modulePath);
  if (!module.ok()) {
    fail("cannot load the plug-in: " + module.error());
    return kExitFailure;
  }
  HostedEffect host(module);
  if (const std::string why = whyNotRenderable(host); !why.empty()) {
    fail(modulePath + ": " + why);
    return kExitFailure;
  }
  const auto sampleRate = static_cast<double>(options.sampleRate);
  host.start(static_cast<float>(options.sampleRate), options.blockSize);

  if (!options.program.empty()) {
    int32_t program = 0;
    if (!resolveProgram(host, options.program, program, error)) {
      fail(error);
      return kExitUsage;
    }
    host.setProgram(program);
    report(formatted("program %d  %s", program, host.programNameIndexed(program).c_str()));
  }
  if (patchSize > 0) {
    // A patch file holds one sound: it goes to the plug-in as a program's state. Of a file that
    // says it is longer than one record, only the record is read, and only it is needed.
    if (host.dispatch(effSetChunk, 1, patchSize, &patch) != patchSize) {
      fail(options.patchPath + ": the plug-in refused it; not a Kestrune patch, or a damaged one");
      return kExitFailure;
    }
    report("patch " + options.patchPath + "  " + patchName(patch));
  }
  const bool soundChosen = !options.program.empty() || patchSize > 0;

  Timeline timeline;
  std::string source;
  if (playSong) {
    timeline = timelineFromSong(song, sampleRate, options.tail.value_or(0.0));
    source = options.midiPath;
    report(source + ": format " + std::to_string(song.format) + ", " +
           counted(song.tracks, "track") + ", " + counted(song.notes, "note") + " on " +
           channelList(song.channels));
    if (song.programChanges > 0) {
      // Programs are the host's to select; the MIDI the plug-in is sent changes none.
      report(counted(song.programChanges, "program change") +
             " ignored: the tool plays one program; choose it with -p");
    }
  } else {
    timeline = demoTimeline(host, sampleRate, options.blockSize,
                            options.tail.value_or(kDemoFinalTail), !soundChosen);
    source = "the demo";
    for (const ProgramChange& change : timeline.programs) {
      report(formatted("%6.2f s  program %2d  %s", static_cast<double>(change.frame) / sampleRate,
                       change.program, change.name.c_str()));
    }
  }
  if (!options.tail) endWhenSilent(timeline, sampleRate, kLongestRinging);
  std::fflush(stdout);

  AudioFileWriter writer;
  if (!writer.open(options.outputPath, format, options.sampleRate, kOutputChannels, timeline.frames,
                   error)) {
    fail(error);
    return kExitFailure;
  }
  const std::string shownName = toStandardOutput
                                    ? std::string("standard output")
                                    : std::filesystem::path(options.outputPath).filename().string();
  ProgressBar progress("rendering " + shownName, timeline.frames);
  const RenderRun run{host, modulePath, sampleRate, options.blockSize};
  RenderedSound sound;
  if (!renderTimeline(run, timeline, writer, progress, sound, error)) {
    progress.clear();
    fail(error);
    return kExitFailure;
  }
  progress.clear();
  if (sound.peak == 0.0f) {
    fail((playSong ? source : modulePath) + ": the render holds only silence; " +
         (toStandardOutput ? "the sound on standard output is silent" : "nothing written"));
    return kExitFailure;
  }
  if (!writer.commit(error)) {
    fail(error);
    return kExitFailure;
  }
  const double peakDecibels = kDecibelsPerDecade * std::log10(static_cast<double>(sound.peak));
  std::string line = formatted("wrote %s (%s, %d Hz): %.2f s, peak %.2f dBFS",
                               toStandardOutput ? "standard output" : options.outputPath.c_str(),
                               format.description, options.sampleRate,
                               static_cast<double>(sound.frames) / sampleRate, peakDecibels);
  if (sound.beyondFullScale > 0) {
    // Integer samples are clipped as they are written; floating-point ones keep their values,
    // which players clip instead.
    line += ", " + counted(static_cast<long>(sound.beyondFullScale), "sample") +
            (format.integerSamples ? " clipped at full scale" : " beyond full scale");
  }
  if (sound.stillSounding) {
    line += formatted("; still sounding when cut off %.0f s after the last event", kLongestRinging);
  }
  report(line);
  return 0;
}
