// The effect's two audio-thread requests: processEvents queues the host's MIDI events and
// processReplacing walks the block (midi_intake.cpp) with the engine behind the busy handshake.
#include <algorithm>

#include "plugin/float_mode.h"
#include "plugin/qor_vst.h"

namespace {

// Connects the block walk to the real engine and the host's output buffers.
class EngineBlockSink final : public BlockSink, public MidiTarget {
 public:
  EngineBlockSink(qorVst& effect, float** outputs) noexcept KESTRUNE_AUDIO_THREAD
      : effect_(effect),
        outputs_(outputs),
        outputCount_(std::min(int(effect.engine.numOutputs), kMaxAudioChannels)) {}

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
  qorVst& effect_;
  float** outputs_;
  int outputCount_;
};

}  // namespace

int32_t qorVst::processEvents(VstEvents* events) noexcept {
  // A suspended effect drops the list: nothing would apply it before the host resumes.
  if (suspended.load()) return 0;
  if (events == nullptr || events->numEvents <= 0) return 1;
  queueEvents(eventQueue, eventCount, eventCapacity, *events);
  return 1;
}

void qorVst::processReplacing(float** /*inputs*/, float** outputs, int32_t sampleFrames) noexcept {
  if (outputs == nullptr) return;
  const AudioFloatMode mode;
  EngineBlockSink sink(*this, outputs);
  runBlockLoop(eventQueue, eventCount, sampleFrames, longestSubBlock.load(), sink);
}
