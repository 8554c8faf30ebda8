// The walk through one block, and the instrument's audio block: the desk's changes taken at its
// start, then that walk through the queued events on the sound, in the processor's audio
// floating-point mode.
#include "plugin/block_loop.h"

#include <algorithm>
#include <cstring>

#include "plugin/float_mode.h"
#include "plugin/instrument.h"

// Connects the block walk to the sound and the host's output buffers.
class Instrument::SoundSink final : public BlockSink, public MidiTarget {
 public:
  SoundSink(Instrument& instrument, float** outputs) noexcept KESTRUNE_AUDIO_THREAD
      : instrument_(instrument),
        outputs_(outputs),
        outputCount_(kEngineOutputCount) {}

  bool suspended() const noexcept KESTRUNE_AUDIO_THREAD override {
    return instrument_.processingSuspended();
  }

  void render(int32_t position, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD override {
    float* channels[kMaxAudioChannels] = {};
    for (int k = 0; k < outputCount_; ++k)
      channels[k] = outputs_[k] + position;
    instrument_.sound_.render(channels, frames);
  }

  void apply(const MidiQueueEntry& record) noexcept KESTRUNE_AUDIO_THREAD override {
    applyMidiRecord(instrument_.sound_.channels, record, *this);
  }

  void midiEvent(int16_t kind, int16_t data1,
                 int16_t data2) noexcept KESTRUNE_AUDIO_THREAD override {
    instrument_.sound_.midiEvent(kind, data1, data2);
  }

  void silenceKey(int channel, int key) noexcept KESTRUNE_AUDIO_THREAD override {
    instrument_.sound_.silenceNote(channel, key);
  }

 private:
  Instrument& instrument_;
  float** outputs_;
  int outputCount_;
};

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
      sink.render(pos, frames);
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
  SoundSink sink(*this, outputs);
  runBlockLoop(eventQueue_, eventCount_, frames, longestSubBlock.load(), sink);
}

void Instrument::beginBlock(float* const* outputs, int32_t frames) noexcept {
  // While suspended the main thread may set the sound up itself.
  if (!suspended.load()) followDesk();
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
  if (soundMoved_ || sound_.patchGeneration.load(std::memory_order_relaxed) != publishedGeneration_)
    publishSound();
}

void Instrument::queueMidi(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) noexcept {
  if (suspended.load() || eventCapacity_ == 0) return;
  if (eventCount_ >= eventCapacity_) renderTo(frame);
  const int32_t offset = inBlock_ ? std::max(frame - blockPosition_, int32_t(0)) : frame;
  eventQueue_[eventCount_++] = {offset, status, data1, data2};
}

void Instrument::resetSound() noexcept {
  eventCount_ = 0;
  sound_.clearSound();
}

void Instrument::applyQueued() noexcept {
  SoundSink sink(*this, nullptr);
  for (int32_t k = 0; k < eventCount_; ++k)
    sink.apply(eventQueue_[k]);
  eventCount_ = 0;
}

void Instrument::readParameters(uint32_t which, float* values) noexcept {
  for (int32_t index = 0; index < kParameterCount; ++index)
    if ((which & (1u << index)) != 0) values[index] = sound_.parameterValue(index);
}

void Instrument::silenceNotes(int channel, int key) noexcept {
  sound_.silenceNote(channel, key);
}
