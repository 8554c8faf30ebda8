// The host's requests about processing state, rates and programs. Changes of the engine go
// through the user-interface side of the busy handshake; what follows them only reads.
#include <cstring>

#include "plugin/qor_vst.h"

namespace {

// The keep slot keeps this name whatever its record holds.
const char kKeepSlotName[] = "[*keep]";

// Copies at most limit characters of source, stopping at its terminator, and terminates text.
void copyBounded(char* text, const char* source, size_t limit) {
  size_t length = 0;
  while (length < limit && source[length] != 0)
    ++length;
  std::memcpy(text, source, length);
  text[length] = 0;
}

bool isBankProgram(int32_t program) {
  return program >= 0 && program < kProgramCount;
}

void copyProgramName(const SynthEngine& engine, int32_t program, char* text) {
  if (program == 0) {
    copyBounded(text, kKeepSlotName, kPatchNameBytes);
  } else if (isBankProgram(program) && engine.engineState != nullptr) {
    copyBounded(text, engine.engineState->bank[program].patchName, kPatchNameBytes);
  } else {
    text[0] = 0;
  }
}

}  // namespace

void qorVst::suspend() {
  suspended = true;
}

void qorVst::resume() {
  suspended = false;
}

// Hosts change the rate and block size while suspended; the handshake also covers those that do
// not, and keeps other changers out while the engine's buffers are replaced.
void qorVst::setSampleRate(float rate) {
  {
    InterfaceSide side = interfaceSide();
    engine.setSampleRate(rate, engine.maxBlockSize);
  }
  AudioEffectX::setSampleRate(rate);
}

void qorVst::setBlockSize(int32_t frames) {
  // The block walk cuts at maxBlockSize and the engine's buffers hold that many frames.
  if (frames <= 0) return;
  {
    InterfaceSide side = interfaceSide();
    engine.setSampleRate(sampleRate, frames);
    engine.maxBlockSize = frames;
  }
  AudioEffectX::setBlockSize(frames);
}

void qorVst::setProgram(int32_t program) {
  // Numbers outside the bank are refused: the kit passes negative ones on, and the program names
  // would then be read from before the bank.
  if (!isBankProgram(program)) return;
  {
    InterfaceSide side = interfaceSide();
    engine.setProgram(program);
    curProgram = program;
    engine.currentProgram = program;
  }
  refreshParameterCache();
  if (engine.editorWindow != nullptr) {
    engine.updateCounter = 1;
    repaintEditor();
  }
}

void qorVst::getProgramName(char* text) {
  copyProgramName(engine, engine.currentProgram, text);
}

bool qorVst::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
  if (!isBankProgram(index)) {
    text[0] = 0;
    return false;
  }
  copyProgramName(engine, index, text);
  return true;
}

// Parameter queries are not mapped onto the engine yet; the cache keeps its values.
void qorVst::refreshParameterCache() {}

// The editor draws no window yet, so there is nothing to invalidate.
void qorVst::repaintEditor() {}
