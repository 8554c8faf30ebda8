// The JACK client: the program's name on the patchbay, two audio outputs and a MIDI input, and
// the process callback that hands each cycle's MIDI to the instrument at the frames JACK gives.
// A server that goes away only raises a flag here; the main thread closes and reconnects.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>

#include "engine/audio_thread.h"

class qorStandalone;

class JackAudio {
 public:
  JackAudio() = default;
  ~JackAudio() { close(); }
  JackAudio(const JackAudio&) = delete;
  JackAudio& operator=(const JackAudio&) = delete;

  // Keeps the library's own failure reports off the terminal, for every client opened after.
  static void quietLibrary();

  // Joins a running server (never starts one) as clientName, or as the name the server gives
  // when that is taken; false with why in error.
  bool connect(const char* clientName, std::string& error);
  // The name the server gave the client.
  const char* clientName() const;
  float sampleRate() const;
  int bufferSize() const;

  // Registers the ports and starts processing into instrument, which must outlive close().
  bool start(qorStandalone& instrument, std::string& error);
  // Connects the outputs to the first two playback ports, and the MIDI input to every MIDI
  // output port, or to those whose names contain only (when not empty); answers how many MIDI
  // ports it took.
  int connectPorts(const std::string& only);
  // The server went away or shut the client out; close() is then all the client is good for.
  bool lost() const { return lost_.load(std::memory_order_acquire); }
  void close();

  // The server's MIDI output ports, one name a line.
  static std::string listMidiPorts();

 private:
  static int processCycle(jack_nframes_t frames, void* self);
  static void serverLost(jack_status_t code, const char* reason,
                         void* self) noexcept KESTRUNE_AUDIO_THREAD;
  void process(jack_nframes_t frames);

  jack_client_t* client_ = nullptr;
  jack_port_t* left_ = nullptr;
  jack_port_t* right_ = nullptr;
  jack_port_t* midi_ = nullptr;
  qorStandalone* instrument_ = nullptr;
  std::atomic<bool> lost_{false};
};
