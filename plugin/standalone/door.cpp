// The standalone door's audio side and its hand-over of program changes.
#include "plugin/standalone/door.h"

#include "engine/midi_channel.h"

qorStandalone::qorStandalone(float sampleRate, int32_t blockSize)
    : instrument_({sampleRate, blockSize}) {
  instrument_.open(this);
  instrument_.resumeProcessing();
}

qorStandalone::~qorStandalone() {
  instrument_.release();
}

void qorStandalone::queueMidi(int32_t offset, const uint8_t* bytes, size_t size) noexcept {
  if (size == 0 || bytes[0] < kNoteOff || bytes[0] >= kSystemMessage) return;
  const uint8_t data1 = size > 1 ? bytes[1] : 0;
  const uint8_t data2 = size > 2 ? bytes[2] : 0;
  if ((bytes[0] & kKindBits) == kProgramChange) {
    requestedProgram_.store(data1);
    return;
  }
  instrument_.queueMidi(offset, bytes[0], data1, data2);
}

void qorStandalone::process(float* left, float* right, int32_t frames) noexcept {
  float* outputs[] = {left, right};
  instrument_.beginBlock(outputs, frames);
  instrument_.endBlock();
}

bool qorStandalone::applyRequestedProgram() {
  const int32_t program = requestedProgram_.exchange(kNoRequest);
  if (program == kNoRequest || program >= kProgramCount) return false;
  instrument_.selectProgram(program);
  return true;
}
