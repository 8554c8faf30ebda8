// The walk through one block: cut at the queued records' offsets and at the longest sub-block,
// rendering in between and applying each record at its place. What it drives is the sink's;
// the instrument's sink renders the engine (block_loop.cpp), the tests' records what happens.
#pragma once

#include <cstdint>

#include "engine/audio_thread.h"
#include "plugin/midi_intake.h"

// What the block walk drives: the flag it consults and the work it hands out.
class BlockSink {
 public:
  virtual bool suspended() const noexcept KESTRUNE_AUDIO_THREAD = 0;
  virtual void render(int32_t position, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD = 0;
  virtual void apply(const MidiQueueEntry& record) noexcept KESTRUNE_AUDIO_THREAD = 0;

 protected:
  ~BlockSink() = default;
};

// Renders sampleFrames frames in sub-blocks of at most maxBlockSize, cut at the queued records'
// offsets, and applies each record at its offset. A block rendered to its end applies whatever is
// still queued and leaves the queue empty; a block stopped by suspension keeps the records it has
// not reached; a call of no frames keeps them all.
void runBlockLoop(MidiQueueEntry* queue, int32_t& count, int32_t sampleFrames, int32_t maxBlockSize,
                  BlockSink& sink) noexcept KESTRUNE_AUDIO_THREAD;
