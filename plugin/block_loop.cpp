// The walk through one block, and the instrument's audio block: that walk through the queued
// events with the engine behind the busy handshake, in the processor's audio floating-point mode.
#include "plugin/block_loop.h"

#include <algorithm>
#include <cstring>

#include "plugin/float_mode.h"
#include "plugin/instrument.h"

namespace {

// Connects the block walk to the real engine and the host's output buffers.
class EngineBlockSink final : public BlockSink, public MidiTarget {
 public:
  EngineBlockSink(Instrument& effect, float** outputs) noexcept KESTRUNE_AUDIO_THREAD
      : effect_(effect),
        outputs_(outputs),
        outputCount_(kEngineOutputCount) {}

  bool suspended() const noexcept KESTRUNE_AUDIO_THREAD override {
    return effect_.suspended.load();
  }
  bool editorBusy() const noexcept KESTRUNE_AUDIO_THREAD override {
    return effect_.editorBusy.load();
  }

  void render(int32_t position, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD override {
    float* channels[kMaxAudioChannels] = {};
    for (int k = 0; k < outputCount_; ++k)
      channels[k] = outputs_[k] + position;
    AudioSide side(effect_.audioBusy, effect_.editorBusy);
    effect_.engine.render(channels, frames);
  }

  void skip(int32_t position, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD override {
    for (int k = 0; k < outputCount_; ++k)
      std::fill_n(outputs_[k] + position, frames, 0.0f);
  }

  void apply(const MidiQueueEntry& record) noexcept KESTRUNE_AUDIO_THREAD override {
    applyMidiRecord(effect_.engine.channels, record, *this);
  }

  void midiEvent(int16_t kind, int16_t data1,
                 int16_t data2) noexcept KESTRUNE_AUDIO_THREAD override {
    AudioSide side(effect_.audioBusy, effect_.editorBusy);
    effect_.engine.midiEvent(kind, data1, data2);
  }

 private:
  Instrument& effect_;
  float** outputs_;
  int outputCount_;
};

}  // namespace

void runBlockLoop(MidiQueueEntry* queue, int32_t& count, int32_t sampleFrames, int32_t maxBlockSize,
                  BlockSink& sink) noexcept {
  if (sampleFrames <= 0) return;
  // The engine's buffers are never sized below one frame; the guard only keeps the walk moving.
  const int32_t longest = std::max(maxBlockSize, int32_t(1));
  int32_t pos = 0;
  int32_t next = 0;
  bool stopped = false;
  while (pos < sampleFrames && !stopped) {
    if (sink.suspended()) break;
    const int32_t end =
        next < count ? std::min(queue[next].deltaFrames, sampleFrames) : sampleFrames;
    while (pos < end) {
      if (sink.suspended()) {
        stopped = true;
        break;
      }
      const int32_t frames = std::min(longest, end - pos);
      // The user interface is changing the engine: not worth waiting for, the block is due.
      if (sink.editorBusy()) {
        sink.skip(pos, frames);
      } else {
        sink.render(pos, frames);
      }
      pos += frames;
    }
    if (!stopped && next < count) sink.apply(queue[next++]);
  }
  if (pos >= sampleFrames) {
    // Offsets at or past the block's end belong to this block too.
    while (next < count)
      sink.apply(queue[next++]);
    count = 0;
    return;
  }
  // Stopped early: what was applied goes, the rest waits for the next block.
  const int32_t left = count - next;
  if (left > 0 && next > 0)
    std::memmove(queue, queue + next, size_t(left) * sizeof(MidiQueueEntry));
  count = left;
}

void Instrument::renderBlock(float** outputs, int32_t frames) noexcept {
  const AudioFloatMode mode;
  EngineBlockSink sink(*this, outputs);
  runBlockLoop(eventQueue, eventCount, frames, longestSubBlock.load(), sink);
}

void Instrument::resetSound() noexcept {
  eventCount = 0;
  AudioSide side(audioBusy, editorBusy);
  engine.clearSound();
}

void Instrument::applyQueued() noexcept {
  EngineBlockSink sink(*this, nullptr);
  for (int32_t k = 0; k < eventCount; ++k)
    sink.apply(eventQueue[k]);
  eventCount = 0;
}

void Instrument::silenceNotes(int channel, int key) noexcept {
  AudioSide side(audioBusy, editorBusy);
  engine.silenceNote(channel, key);
}
