// The standalone program's door: the instrument driven by the program's own audio and MIDI
// callbacks instead of a host. It queues raw MIDI at frame offsets, renders stereo, and passes
// program changes to the program's main thread, which alone may rebuild the engine's tables.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "plugin/instrument.h"

class qorStandalone final : private Instrument::EditorReports {
 public:
  qorStandalone(float sampleRate, int32_t blockSize);
  ~qorStandalone();
  qorStandalone(const qorStandalone&) = delete;
  qorStandalone& operator=(const qorStandalone&) = delete;

  Instrument& instrument() { return instrument_; }

  // Audio thread: one MIDI message of size bytes at offset frames into the coming block, offsets
  // in the order they come.
  void queueMidi(int32_t offset, const uint8_t* bytes, size_t size) noexcept KESTRUNE_AUDIO_THREAD;
  // Audio thread: renders frames of the two outputs, applying what was queued.
  void process(float* left, float* right, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;

  // Main thread: selects the program a MIDI program change last asked for, if any; answers
  // whether it did.
  bool applyRequestedProgram();

  static constexpr int32_t kNoRequest = -1;

 private:
  // Nobody records the editor's changes here: the state file is written from the engine itself.
  void beginGesture(int32_t /*index*/) override {}
  void editedValue(int32_t /*index*/, float /*value*/) override {}
  void endGesture(int32_t /*index*/) override {}
  void parametersMoved() override {}

  Instrument instrument_;
  std::atomic<int32_t> requestedProgram_{kNoRequest};
};
