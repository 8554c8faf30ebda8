// kestrune, the program: the instrument played through JACK, ALSA or PulseAudio with MIDI in,
// headless or with its editor, until interrupted.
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

// One of the audio systems, opened; the instrument is made once its rate is known.
struct Playback {
  JackAudio jack;
  RtAudioOutput rt;
  bool onJack = false;
  bool silent = false;  // --audio none: nothing plays, the window alone runs
  std::string tried;    // what was tried and why it failed, for the one line
};

void noteFailure(Playback& playback, const std::string& what) {
  if (!playback.tried.empty()) playback.tried += "; ";
  playback.tried += what;
}

bool openAudio(const Options& options, Playback& playback, int& rate, int& buffer) {
  std::string error;
  if (options.audio == "none") {
    playback.silent = true;
    return true;
  }
  if (options.audio.empty() || options.audio == "jack") {
    if (playback.jack.connect(kProgramName, error)) {
      playback.onJack = true;
      rate = int(playback.jack.sampleRate());
      buffer = playback.jack.bufferSize();
      return true;
    }
    noteFailure(playback, "JACK: " + error);
    if (!options.audio.empty()) return false;
  }
  const std::string api = options.audio.empty() ? "alsa" : options.audio;
  if (playback.rt.open(api, options.device, rate, buffer, error)) return true;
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

void noteMidiMatches(const std::string& only, int matched) {
  if (!only.empty() && matched == 0)
    std::printf("%s: no MIDI port matches --midi %s\n", kProgramName, only.c_str());
}

void announceProgram(StandaloneInstrument& instrument) {
  char name[kPatchNameBytes + 1];
  instrument.programName(instrument.engine.currentProgram, name);
  std::printf("%s: program %d %s\n", kProgramName, instrument.engine.currentProgram, name);
  std::fflush(stdout);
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
  int rate = options.rate;
  int buffer = options.buffer;
  if (!openAudio(options, playback, rate, buffer)) {
    std::fprintf(stderr, "%s: no audio output: %s\n", kProgramName, playback.tried.c_str());
    return 1;
  }
  auto instrument = std::make_unique<StandaloneInstrument>(float(rate), buffer);
  // The last run's state, then what the command line asks for on top of it.
  const std::string statePath = stateFilePath();
  loadStateFile(statePath, *instrument);
  if (options.program >= 0) instrument->selectProgram(options.program);
  if (!options.patch.empty() && !loadPatchFile(options.patch, *instrument, error)) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
    return 1;
  }

  const bool started = playback.silent   ? true
                       : playback.onJack ? playback.jack.start(*instrument, error)
                                         : playback.rt.start(*instrument, error);
  if (!started) {
    std::fprintf(stderr, "%s: no audio output: %s\n", kProgramName, error.c_str());
    return 1;
  }
  if (playback.onJack) {
    playback.jack.connectPorts(options.midi);
  } else if (!playback.silent) {
    int matched = 0;
    if (!playback.rt.connectMidi(options.midi, matched)) {
      std::printf("%s: no ALSA sequencer, so no MIDI in\n", kProgramName);
    } else {
      noteMidiMatches(options.midi, matched);
    }
  }
  const std::string system = playback.onJack         ? std::string("JACK")
                             : options.audio.empty() ? std::string("alsa")
                                                     : options.audio;
  if (playback.silent) {
    std::printf("%s: playing through no audio system\n", kProgramName);
  } else {
    std::printf("%s: playing through %s at %d Hz, %d frames a buffer\n", kProgramName,
                system.c_str(), rate, buffer);
  }
  std::fflush(stdout);

  std::unique_ptr<ProgramWindow> window;
  if (!options.noGui) {
    window = ProgramWindow::open(*instrument);
    if (window == nullptr) {
      std::printf("%s: no display, playing without the window\n", kProgramName);
    } else {
      std::printf("%s: the window is open\n", kProgramName);
    }
    std::fflush(stdout);
  }

  const timespec idle = {0, kIdleNanoseconds};
  for (;;) {
    const int signal = sigtimedwait(&stops, nullptr, &idle);
    if (signal == SIGINT || signal == SIGTERM) break;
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
  if (!saveStateFile(statePath, *instrument))
    std::fprintf(stderr, "%s: the state could not be saved to %s\n", kProgramName,
                 statePath.c_str());
  instrument.reset();
  return 0;
}
