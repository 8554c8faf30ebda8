// The standalone door's audio side and its hand-over of program changes.
#include "plugin/standalone/door.h"

#include "engine/midi_channel.h"

StandaloneInstrument::StandaloneInstrument(float sampleRate, int32_t blockSize)
    : Instrument({sampleRate, blockSize}) {
  hostNotes = this;
  ready = true;
  resumeProcessing();
}

StandaloneInstrument::~StandaloneInstrument() {
  release();
}

void StandaloneInstrument::queueMidi(int32_t offset, const uint8_t* bytes, size_t size) noexcept {
  if (size == 0 || bytes[0] < kNoteOff || bytes[0] >= kSystemMessage) return;
  const uint8_t data1 = size > 1 ? bytes[1] : 0;
  const uint8_t data2 = size > 2 ? bytes[2] : 0;
  if ((bytes[0] & kKindBits) == kProgramChange) {
    requestedProgram_.store(data1);
    return;
  }
  if (eventCount >= eventCapacity) return;
  eventQueue[eventCount++] = {offset, bytes[0], data1, data2};
}

void StandaloneInstrument::process(float* left, float* right, int32_t frames) noexcept {
  float* outputs[] = {left, right};
  renderBlock(outputs, frames);
}

bool StandaloneInstrument::applyRequestedProgram() {
  const int32_t program = requestedProgram_.exchange(kNoRequest);
  if (program == kNoRequest || program >= kProgramCount) return false;
  selectProgram(program);
  return true;
}

void StandaloneInstrument::keepProgramNumber(int32_t program) {
  if (program < 0 || program >= kProgramCount) return;
  ChangerTurn turn = changerTurn();
  engine.currentProgram = program;
}
