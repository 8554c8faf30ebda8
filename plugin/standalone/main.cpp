// kestrune, the program: the instrument played through JACK, ALSA or PulseAudio with MIDI in,
// headless or with its editor, until interrupted; through a JACK server that goes away and comes
// back.
#include <signal.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "platform/cairo/cairo_canvas.h"
#include "plugin/standalone/door.h"
#include "plugin/standalone/jack_audio.h"
#include "plugin/standalone/options.h"
#include "plugin/standalone/program_window.h"
#include "plugin/standalone/rt_audio.h"
#include "plugin/standalone/state_file.h"

namespace {

const char kProgramName[] = "kestrune";
// How often the main thread looks for program changes and serves the window between signals.
constexpr long kIdleNanoseconds = 20'000'000;
// Turns of the main loop between tries to reach a JACK server that went away.
constexpr int kRejoinTurns = 10;
// How long the program waits for the server to come back when no window keeps it: long enough
// for a server being restarted with other settings, short enough that a headless run whose
// server is gone for good ends rather than lingering unseen.
constexpr int kHeadlessWaitSeconds = 5;

// One of the audio systems, opened; the instrument is made once its rate is known.
struct Playback {
  JackAudio jack;
  RtAudioOutput rt;
  bool onJack = false;
  bool silent = false;  // --audio none: nothing plays, the window alone runs
  std::string tried;    // what was tried and why it failed, for the one line
  int rate = 0;
  int buffer = 0;
};

void noteFailure(Playback& playback, const std::string& what) {
  if (!playback.tried.empty()) playback.tried += "; ";
  playback.tried += what;
}

bool openAudio(const Options& options, Playback& playback) {
  std::string error;
  if (options.audio == "none") {
    playback.silent = true;
    return true;
  }
  if (options.audio.empty() || options.audio == "jack") {
    if (playback.jack.connect(kProgramName, error)) {
      playback.onJack = true;
      playback.rate = int(playback.jack.sampleRate());
      playback.buffer = playback.jack.bufferSize();
      return true;
    }
    noteFailure(playback, "JACK: " + error);
    if (!options.audio.empty()) return false;
  }
  const std::string api = options.audio.empty() ? "alsa" : options.audio;
  playback.rate = options.rate != 0 ? options.rate : kDefaultRate;
  playback.buffer = options.buffer != 0 ? options.buffer : kDefaultBuffer;
  if (playback.rt.open(api, options.device, playback.rate, playback.buffer, error)) return true;
  noteFailure(playback, error);
  return false;
}

// A heading with nothing under it says so rather than leaving the next heading to explain.
void printList(const char* heading, const std::string& lines) {
  std::printf("%s\n%s", heading, lines.empty() ? "(none)\n" : lines.c_str());
}

int listPorts() {
  printList("JACK MIDI outputs:", JackAudio::listMidiPorts());
  printList("ALSA sequencer ports:", RtAudioOutput::listMidiPorts());
  printList("ALSA devices:", RtAudioOutput::listDevices("alsa"));
  return 0;
}

// What the command line asked of the rate and buffer size, when a JACK server has them.
void noteServerSettings(const Options& options) {
  std::string asked;
  if (options.rate != 0) asked += " --rate " + std::to_string(options.rate);
  if (options.buffer != 0) asked += " --buffer " + std::to_string(options.buffer);
  if (asked.empty()) return;
  std::printf("%s: the JACK server's rate and buffer size apply, not%s\n", kProgramName,
              asked.c_str());
}

void noteMidiMatches(const std::string& only, int matched) {
  if (!only.empty() && matched == 0)
    std::printf("%s: no MIDI port matches --midi %s\n", kProgramName, only.c_str());
}

// Starts the JACK client into instrument and connects its ports as the command line asks.
bool startJack(Playback& playback, qorStandalone& instrument, const Options& options,
               std::string& error) {
  if (!playback.jack.start(instrument, error)) return false;
  noteMidiMatches(options.midi, playback.jack.connectPorts(options.midi));
  return true;
}

// The same through RtAudio, with the sequencer's inputs.
bool startRtAudio(Playback& playback, qorStandalone& instrument, const Options& options,
                  std::string& error) {
  if (!playback.rt.start(instrument, error)) return false;
  int matched = 0;
  if (playback.rt.connectMidi(options.midi, matched)) {
    noteMidiMatches(options.midi, matched);
  } else {
    std::printf("%s: no ALSA sequencer, so no MIDI in\n", kProgramName);
  }
  return true;
}

void announcePlaying(const Options& options, Playback& playback) {
  if (playback.silent) {
    std::printf("%s: playing through no audio system\n", kProgramName);
  } else if (playback.onJack) {
    std::printf("%s: playing through JACK as %s at %d Hz, %d frames a buffer\n", kProgramName,
                playback.jack.clientName(), playback.rate, playback.buffer);
  } else {
    std::printf("%s: playing through %s at %d Hz, %d frames a buffer\n", kProgramName,
                options.audio.empty() ? "alsa" : options.audio.c_str(), playback.rate,
                playback.buffer);
  }
  std::fflush(stdout);
}

// Joins a server that came back, the instrument sized anew where it runs at other settings;
// answers whether the client plays again.
bool rejoinJack(Playback& playback, qorStandalone& instrument, const Options& options) {
  std::string error;
  if (!playback.jack.connect(kProgramName, error)) return false;
  // The releases of notes held when the server went never came.
  instrument.instrument().resetSound();
  const int rate = int(playback.jack.sampleRate());
  const int buffer = playback.jack.bufferSize();
  if (rate != playback.rate) instrument.instrument().changeSampleRate(float(rate));
  if (buffer != playback.buffer) instrument.instrument().changeBlockSize(buffer);
  playback.rate = rate;
  playback.buffer = buffer;
  if (!startJack(playback, instrument, options, error)) {
    playback.jack.close();
    return false;
  }
  return true;
}

bool saveState(const std::string& path, qorStandalone& instrument) {
  if (saveStateFile(path, instrument.instrument())) return true;
  std::fprintf(stderr, "%s: the state could not be saved to %s\n", kProgramName, path.c_str());
  return false;
}

void announceProgram(qorStandalone& instrument) {
  char name[kPatchNameBytes + 1];
  const int32_t program = instrument.instrument().currentProgram();
  instrument.instrument().programName(program, name);
  std::printf("%s: program %d %s\n", kProgramName, program, name);
  std::fflush(stdout);
}

double secondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "%s: %s\n%s", kProgramName, error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The libraries would each print their view of a missing audio system; the program says it in
  // one line of its own.
  JackAudio::quietLibrary();
  RtAudioOutput::quietLibraries();
  if (options.listPorts) return listPorts();

  // The signals are taken by the main thread alone, every thread started later inheriting the
  // mask, so that an interrupt never lands on the audio thread.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  Playback playback;
  if (!openAudio(options, playback)) {
    std::fprintf(stderr, "%s: no audio output: %s\n", kProgramName, playback.tried.c_str());
    return 1;
  }
  auto instrument = std::make_unique<qorStandalone>(float(playback.rate), playback.buffer);
  // The last run's state, then what the command line asks for on top of it. A second client on
  // the same server has a name of its own, and a state of its own under it.
  const std::string instance = playback.onJack ? playback.jack.clientName() : kProgramName;
  const std::string statePath = stateFilePath(instance == kProgramName ? "" : instance);
  loadStateFile(statePath, instrument->instrument());
  if (options.program >= 0) instrument->instrument().selectProgram(options.program);
  if (!options.patch.empty() && !loadPatchFile(options.patch, instrument->instrument(), error)) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
    return 1;
  }

  bool started = true;
  if (playback.onJack) {
    noteServerSettings(options);
    started = startJack(playback, *instrument, options, error);
  } else if (!playback.silent) {
    started = startRtAudio(playback, *instrument, options, error);
  }
  if (!started) {
    std::fprintf(stderr, "%s: no audio output: %s\n", kProgramName, error.c_str());
    return 1;
  }
  announcePlaying(options, playback);

  std::unique_ptr<ProgramWindow> window;
  if (!options.noGui) {
    window = ProgramWindow::open(instrument->instrument());
    if (window == nullptr) {
      std::printf("%s: no display, playing without the window\n", kProgramName);
    } else {
      std::printf("%s: the window is open\n", kProgramName);
    }
    std::fflush(stdout);
  }

  int status = 0;
  bool serverGone = false;
  timespec goneAt = {};
  int turns = 0;
  const timespec idle = {0, kIdleNanoseconds};
  for (;;) {
    const int signal = sigtimedwait(&stops, nullptr, &idle);
    if (signal == SIGINT || signal == SIGTERM) break;
    if (playback.onJack && !serverGone && playback.jack.lost()) {
      playback.jack.close();
      serverGone = true;
      clock_gettime(CLOCK_MONOTONIC, &goneAt);
      const bool saved = saveState(statePath, *instrument);
      const std::string wait =
          window != nullptr
              ? std::string("waiting for it to come back")
              : "waiting " + std::to_string(kHeadlessWaitSeconds) + " seconds for it to come back";
      std::printf("%s: the JACK server went away; %s%s\n", kProgramName,
                  saved ? "the state is saved, " : "", wait.c_str());
      std::fflush(stdout);
    }
    if (serverGone && ++turns % kRejoinTurns == 0) {
      if (rejoinJack(playback, *instrument, options)) {
        serverGone = false;
        announcePlaying(options, playback);
      } else if (window == nullptr && secondsSince(goneAt) >= kHeadlessWaitSeconds) {
        std::fprintf(stderr, "%s: the JACK server did not come back\n", kProgramName);
        status = 1;
        break;
      }
    }
    if (instrument->applyRequestedProgram()) announceProgram(*instrument);
    if (window != nullptr) {
      if (window->idle()) announceProgram(*instrument);
      // Closing the window ends the program as an interrupt does.
      if (window->closed()) break;
    }
  }

  // The editor goes first: its close takes a name still being edited, which the state then holds.
  window.reset();
  releaseFontCaches();

  playback.jack.close();
  playback.rt.close();
  saveState(statePath, *instrument);
  instrument.reset();
  return status;
}
