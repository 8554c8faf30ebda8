// The JACK client's setup, its connections and its process callback.
#include "plugin/standalone/jack_audio.h"

#include <jack/midiport.h>

#include "plugin/standalone/door.h"

namespace {

const char kLeftPort[] = "out_left";
const char kRightPort[] = "out_right";
const char kMidiPort[] = "midi_in";

// Names a list from jack_get_ports; frees it on leaving.
class PortList {
 public:
  PortList(jack_client_t* client, const char* type, unsigned long flags)
      : names_(jack_get_ports(client, nullptr, type, flags)) {}
  ~PortList() { jack_free(static_cast<void*>(names_)); }
  PortList(const PortList&) = delete;
  PortList& operator=(const PortList&) = delete;
  const char* at(size_t i) const { return names_ != nullptr ? names_[i] : nullptr; }

 private:
  const char** names_;
};

// The library reports its own failures on the terminal; the program words one line itself.
void quiet(const char* /*message*/) {}

}  // namespace

void JackAudio::quietLibrary() {
  jack_set_error_function(&quiet);
  jack_set_info_function(&quiet);
}

bool JackAudio::connect(const char* clientName, std::string& error) {
  jack_status_t status{};
  client_ = jack_client_open(clientName, JackNoStartServer, &status);
  if (client_ == nullptr) {
    error = (status & JackServerFailed) != 0 ? "no JACK server running" : "JACK refused the client";
    return false;
  }
  lost_.store(false, std::memory_order_release);
  jack_on_info_shutdown(client_, &JackAudio::serverLost, this);
  return true;
}

const char* JackAudio::clientName() const {
  return jack_get_client_name(client_);
}

float JackAudio::sampleRate() const {
  return float(jack_get_sample_rate(client_));
}

int JackAudio::bufferSize() const {
  return int(jack_get_buffer_size(client_));
}

bool JackAudio::start(qorStandalone& instrument, std::string& error) {
  instrument_ = &instrument;
  left_ = jack_port_register(client_, kLeftPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  right_ = jack_port_register(client_, kRightPort, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  midi_ = jack_port_register(client_, kMidiPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (left_ == nullptr || right_ == nullptr || midi_ == nullptr) {
    error = "JACK refused the ports";
    return false;
  }
  if (jack_set_process_callback(client_, &JackAudio::processCycle, this) != 0 ||
      jack_activate(client_) != 0) {
    error = "JACK would not start the client";
    return false;
  }
  return true;
}

int JackAudio::connectPorts(const std::string& only) {
  const PortList playback(client_, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
  if (playback.at(0) != nullptr) {
    jack_connect(client_, jack_port_name(left_), playback.at(0));
    jack_connect(client_, jack_port_name(right_),
                 playback.at(1) != nullptr ? playback.at(1) : playback.at(0));
  }
  const PortList sources(client_, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
  int matched = 0;
  for (size_t i = 0; sources.at(i) != nullptr; ++i) {
    const std::string name = sources.at(i);
    if (!only.empty() && name.find(only) == std::string::npos) continue;
    jack_connect(client_, name.c_str(), jack_port_name(midi_));
    ++matched;
  }
  return matched;
}

void JackAudio::close() {
  if (client_ == nullptr) return;
  // A lost client has nothing running to stop; closing it still frees what the library holds.
  if (!lost()) jack_deactivate(client_);
  jack_client_close(client_);
  client_ = nullptr;
  left_ = right_ = midi_ = nullptr;
}

std::string JackAudio::listMidiPorts() {
  jack_status_t status{};
  jack_client_t* client = jack_client_open("kestrune-list", JackNoStartServer, &status);
  if (client == nullptr) return {};
  std::string lines;
  {
    const PortList sources(client, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    for (size_t i = 0; sources.at(i) != nullptr; ++i)
      lines += std::string(sources.at(i)) + "\n";
  }
  jack_client_close(client);
  return lines;
}

// Called on one of the library's threads, which must not wait on anything of ours.
void JackAudio::serverLost(jack_status_t /*code*/, const char* /*reason*/, void* self) noexcept {
  static_cast<JackAudio*>(self)->lost_.store(true, std::memory_order_release);
}

int JackAudio::processCycle(jack_nframes_t frames, void* self) {
  static_cast<JackAudio*>(self)->process(frames);
  return 0;
}

// JACK's buffer and event reads are its realtime interface; what runs of ours is the
// instrument's marked audio side.
void JackAudio::process(jack_nframes_t frames) {
  void* midi = jack_port_get_buffer(midi_, frames);
  const jack_nframes_t count = jack_midi_get_event_count(midi);
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, midi, i) != 0) continue;
    instrument_->queueMidi(int32_t(event.time), event.buffer, event.size);
  }
  auto* left = static_cast<float*>(jack_port_get_buffer(left_, frames));
  auto* right = static_cast<float*>(jack_port_get_buffer(right_, frames));
  instrument_->process(left, right, int32_t(frames));
}
