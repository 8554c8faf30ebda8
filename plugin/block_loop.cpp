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
  EngineBlockSink(Instrument& instrument, float** outputs) noexcept KESTRUNE_AUDIO_THREAD
      : instrument_(instrument),
        outputs_(outputs),
        outputCount_(kEngineOutputCount) {}

  bool suspended() const noexcept KESTRUNE_AUDIO_THREAD override {
    return instrument_.processingSuspended();
  }
  bool editorBusy() const noexcept KESTRUNE_AUDIO_THREAD override {
    return instrument_.editorBusy.load();
  }

  void render(int32_t position, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD override {
    float* channels[kMaxAudioChannels] = {};
    for (int k = 0; k < outputCount_; ++k)
      channels[k] = outputs_[k] + position;
    AudioSide side(instrument_.audioBusy, instrument_.editorBusy);
    instrument_.engine.render(channels, frames);
  }

  void skip(int32_t position, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD override {
    for (int k = 0; k < outputCount_; ++k)
      std::fill_n(outputs_[k] + position, frames, 0.0f);
  }

  void apply(const MidiQueueEntry& record) noexcept KESTRUNE_AUDIO_THREAD override {
    applyMidiRecord(instrument_.engine.channels, record, *this);
  }

  void midiEvent(int16_t kind, int16_t data1,
                 int16_t data2) noexcept KESTRUNE_AUDIO_THREAD override {
    AudioSide side(instrument_.audioBusy, instrument_.editorBusy);
    instrument_.engine.midiEvent(kind, data1, data2);
  }

 private:
  Instrument& instrument_;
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
  runBlockLoop(eventQueue_, eventCount_, frames, longestSubBlock.load(), sink);
}

void Instrument::beginBlock(float* const* outputs, int32_t frames) noexcept {
  for (int k = 0; k < kEngineOutputCount; ++k)
    blockOutputs_[k] = outputs[k];
  blockFrames_ = std::max(frames, int32_t(0));
  blockPosition_ = 0;
  inBlock_ = true;
}

void Instrument::renderSpan(int32_t end) noexcept {
  if (!inBlock_ || end <= blockPosition_) return;
  float* from[kMaxAudioChannels] = {};
  for (int k = 0; k < kEngineOutputCount; ++k)
    from[k] = blockOutputs_[k] + blockPosition_;
  renderBlock(from, end - blockPosition_);
  blockPosition_ = end;
}

void Instrument::renderTo(int32_t frame) noexcept {
  renderSpan(std::min(frame, blockFrames_));
  applyQueued();
}

void Instrument::endBlock() noexcept {
  // A block stopped by suspension keeps what it did not reach, with offsets from where it stood;
  // a block of no frames keeps it all.
  if (inBlock_ && blockFrames_ > blockPosition_) {
    renderSpan(blockFrames_);
  } else if (!inBlock_ || blockFrames_ > 0) {
    applyQueued();
  }
  inBlock_ = false;
  blockPosition_ = 0;
  blockFrames_ = 0;
}

void Instrument::queueMidi(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) noexcept {
  if (suspended.load() || eventCapacity_ == 0) return;
  if (eventCount_ >= eventCapacity_) renderTo(frame);
  const int32_t offset = inBlock_ ? std::max(frame - blockPosition_, int32_t(0)) : frame;
  eventQueue_[eventCount_++] = {offset, status, data1, data2};
}

void Instrument::resetSound() noexcept {
  eventCount_ = 0;
  AudioSide side(audioBusy, editorBusy);
  engine.clearSound();
}

void Instrument::applyQueued() noexcept {
  EngineBlockSink sink(*this, nullptr);
  for (int32_t k = 0; k < eventCount_; ++k)
    sink.apply(eventQueue_[k]);
  eventCount_ = 0;
}

void Instrument::readParameters(uint32_t which, float* values) noexcept {
  AudioSide side(audioBusy, editorBusy);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  for (int32_t index = 0; index < kParameterCount; ++index)
    if ((which & (1u << index)) != 0) values[index] = engine.getParameter(index, nullptr);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}

void Instrument::silenceNotes(int channel, int key) noexcept {
  AudioSide side(audioBusy, editorBusy);
  engine.silenceNote(channel, key);
}
