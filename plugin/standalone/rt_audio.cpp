// The RtAudio stream, the RtMidi inputs and the hand-over of timed MIDI between their threads.
#include "plugin/standalone/rt_audio.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>

#include "plugin/standalone/door.h"

namespace {

const char kClientName[] = "kestrune";
const char kVirtualPort[] = "midi_in";
constexpr int kStereo = 2;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RtAudio::Api apiNamed(const std::string& api) {
  return api == "pulse" ? RtAudio::LINUX_PULSE : RtAudio::LINUX_ALSA;
}

void quietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
               const char* /*format*/, ...) {}

// RtMidi prints a sequencer that will not open before any handler of ours can be set, so the
// program asks ALSA first, as RtMidi would open it.
bool sequencerAnswers() {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
  snd_seq_close(sequencer);
  return true;
}

// Past its construction RtMidi reports to a handler instead of printing; the program words its
// own line from what it then finds open.
void quietMidi(RtMidiError::Type /*type*/, const std::string& /*text*/, void* /*self*/) {}

std::unique_ptr<RtMidiIn> quietInput() {
  auto input = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
  input->setErrorCallback(&quietMidi, nullptr);
  return input;
}

}  // namespace

RtAudioOutput::RtAudioOutput() = default;

RtAudioOutput::~RtAudioOutput() {
  close();
}

void RtAudioOutput::quietLibraries() {
  snd_lib_error_set_handler(&quietAlsa);
}

bool RtAudioOutput::open(const std::string& api, const std::string& device, int& rate, int& buffer,
                         std::string& error) {
  try {
    audio_ = std::make_unique<RtAudio>(apiNamed(api));
    audio_->showWarnings(false);
    const unsigned count = audio_->getDeviceCount();
    if (count == 0) {
      error = "no " + api + " output device";
      return false;
    }
    unsigned chosen = audio_->getDefaultOutputDevice();
    if (!device.empty()) {
      bool found = false;
      for (unsigned i = 0; i < count && !found; ++i) {
        const RtAudio::DeviceInfo info = audio_->getDeviceInfo(i);
        if (std::to_string(i) == device || info.name.find(device) != std::string::npos) {
          chosen = i;
          found = true;
        }
      }
      if (!found) {
        error = "no " + api + " device " + device;
        return false;
      }
    }
    RtAudio::StreamParameters output;
    output.deviceId = chosen;
    output.nChannels = kStereo;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
    options.streamName = kClientName;
    unsigned frames = unsigned(buffer);
    audio_->openStream(&output, nullptr, RTAUDIO_FLOAT32, unsigned(rate), &frames,
                       &RtAudioOutput::renderCallback, this, &options);
    rate = int(audio_->getStreamSampleRate());
    buffer = int(frames);
    rate_ = rate;
    buffer_ = buffer;
  } catch (const RtAudioError& fault) {
    error = api + ": " + fault.getMessage();
    audio_.reset();
    return false;
  }
  return true;
}

bool RtAudioOutput::start(qorStandalone& instrument, std::string& error) {
  instrument_ = &instrument;
  try {
    audio_->startStream();
  } catch (const RtAudioError& fault) {
    error = fault.getMessage();
    return false;
  }
  return true;
}

bool RtAudioOutput::connectMidi(const std::string& only, int& matched) {
  matched = 0;
  if (!sequencerAnswers()) return false;
  try {
    auto virtualInput = quietInput();
    virtualInput->setCallback(&RtAudioOutput::midiCallback, this);
    virtualInput->ignoreTypes(true, true, true);
    virtualInput->openVirtualPort(kVirtualPort);
    const unsigned count = virtualInput->getPortCount();
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i)
      names.push_back(virtualInput->getPortName(i));
    inputs_.push_back(std::move(virtualInput));
    for (unsigned i = 0; i < count; ++i) {
      const std::string& name = names[i];
      const bool ours = name.rfind(kClientName, 0) == 0;
      if (ours || (!only.empty() && name.find(only) == std::string::npos)) continue;
      auto input = quietInput();
      input->setCallback(&RtAudioOutput::midiCallback, this);
      input->ignoreTypes(true, true, true);
      input->openPort(i, kVirtualPort);
      if (!input->isPortOpen()) continue;
      inputs_.push_back(std::move(input));
      ++matched;
    }
  } catch (const RtMidiError&) {
    return false;
  }
  return true;
}

void RtAudioOutput::close() {
  inputs_.clear();
  if (audio_ == nullptr) return;
  try {
    if (audio_->isStreamRunning()) audio_->stopStream();
    if (audio_->isStreamOpen()) audio_->closeStream();
  } catch (const RtAudioError&) {
  }
  audio_.reset();
}

std::string RtAudioOutput::listMidiPorts() {
  std::string lines;
  if (!sequencerAnswers()) return lines;
  try {
    const std::unique_ptr<RtMidiIn> probe = quietInput();
    for (unsigned i = 0; i < probe->getPortCount(); ++i)
      lines += probe->getPortName(i) + "\n";
  } catch (const RtMidiError&) {
  }
  return lines;
}

std::string RtAudioOutput::listDevices(const std::string& api) {
  std::string lines;
  try {
    RtAudio probe(apiNamed(api));
    probe.showWarnings(false);
    for (unsigned i = 0; i < probe.getDeviceCount(); ++i) {
      const RtAudio::DeviceInfo info = probe.getDeviceInfo(i);
      if (info.probed && info.outputChannels >= kStereo)
        lines += std::to_string(i) + ": " + info.name + "\n";
    }
  } catch (const RtAudioError&) {
  }
  return lines;
}

void RtAudioOutput::midiCallback(double /*delta*/, std::vector<unsigned char>* message,
                                 void* self) {
  auto& output = *static_cast<RtAudioOutput*>(self);
  if (message == nullptr || message->empty() || message->size() > 3) return;
  const uint32_t written = output.written_.load(std::memory_order_relaxed);
  if (written - output.read_.load(std::memory_order_acquire) >= kRingSize) return;
  TimedMessage& slot = output.ring_[written % kRingSize];
  slot.nanoseconds = now();
  slot.size = uint8_t(message->size());
  std::copy(message->begin(), message->end(), slot.bytes);
  output.written_.store(written + 1, std::memory_order_release);
}

int RtAudioOutput::renderCallback(void* output, void* /*input*/, unsigned frames,
                                  double /*streamTime*/, unsigned /*status*/, void* self) {
  static_cast<RtAudioOutput*>(self)->render(static_cast<float*>(output), frames);
  return 0;
}

// A message that came during the last buffer is placed as far into this one as it came after the
// last buffer began; later ones go to the start.
void RtAudioOutput::render(float* output, unsigned frames) {
  const int64_t start = now();
  const int64_t previous = lastBufferStart_ != 0 ? lastBufferStart_ : start;
  lastBufferStart_ = start;
  const uint32_t written = written_.load(std::memory_order_acquire);
  uint32_t read = read_.load(std::memory_order_relaxed);
  int32_t offset = 0;
  for (; read != written; ++read) {
    const TimedMessage& message = ring_[read % kRingSize];
    const int64_t since = std::max(message.nanoseconds - previous, int64_t(0));
    const int32_t at =
        int32_t(std::min<int64_t>(since * rate_ / kNanosecondsPerSecond, int64_t(frames) - 1));
    offset = std::max(offset, at);
    instrument_->queueMidi(offset, message.bytes, message.size);
  }
  read_.store(read, std::memory_order_release);
  instrument_->process(output, output + frames, int32_t(frames));
}
