// ALSA and PulseAudio through RtAudio, with MIDI from the ALSA sequencer through RtMidi: every
// sequencer input connected (or those named), and a virtual input other programs connect to.
// Messages arrive on RtMidi's thread with their times; the audio callback places them one
// buffer later at the same distances, so that timing holds within a buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtAudio;
class RtMidiIn;
class qorStandalone;

class RtAudioOutput {
 public:
  RtAudioOutput();
  ~RtAudioOutput();
  RtAudioOutput(const RtAudioOutput&) = delete;
  RtAudioOutput& operator=(const RtAudioOutput&) = delete;

  // Keeps the ALSA library's own failure reports off the terminal, for the whole program.
  static void quietLibraries();

  // Opens api ("alsa" or "pulse") on device (a number, a part of a name, or empty for the
  // default) at about rate and buffer; false with why in error. rate and buffer then hold what
  // the device gave.
  bool open(const std::string& api, const std::string& device, int& rate, int& buffer,
            std::string& error);
  bool start(qorStandalone& instrument, std::string& error);
  // Opens the sequencer inputs: those whose names contain only, or all but our own, and the
  // virtual input. False when there is no sequencer; matched then holds how many it opened.
  bool connectMidi(const std::string& only, int& matched);
  void close();

  static std::string listMidiPorts();
  static std::string listDevices(const std::string& api);

  // A message as it waits between RtMidi's thread and the audio callback.
  struct TimedMessage {
    int64_t nanoseconds;
    uint8_t size;
    uint8_t bytes[3];
  };
  static constexpr uint32_t kRingSize = 1024;  // a power of two

 private:
  static int renderCallback(void* output, void* input, unsigned frames, double streamTime,
                            unsigned status, void* self);
  static void midiCallback(double delta, std::vector<unsigned char>* message, void* self);
  void render(float* output, unsigned frames);

  std::unique_ptr<RtAudio> audio_;
  std::vector<std::unique_ptr<RtMidiIn>> inputs_;
  qorStandalone* instrument_ = nullptr;
  int rate_ = 0;
  int buffer_ = 0;
  // One writer (RtMidi's thread; the inputs share it) and one reader (the audio callback).
  TimedMessage ring_[kRingSize] = {};
  std::atomic<uint32_t> written_{0};
  std::atomic<uint32_t> read_{0};
  int64_t lastBufferStart_ = 0;
};
