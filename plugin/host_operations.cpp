// The host's requests about processing state, rates, programs, parameters, names, capabilities
// and the state chunk, and the editor's patch files, which load like a chunk. Changes of the
// engine go through the user-interface side of the busy handshake; the bookkeeping after them
// (parameter cache, memo, editor flags) stays within the changer's turn but lets the audio side
// run again.
#include <cmath>
#include <cstring>

#include "plugin/qor_vst.h"

namespace {

// The keep slot keeps this name whatever its record holds.
const char kKeepSlotName[] = "[*keep]";

constexpr int32_t kNoMemo = -1;
constexpr int32_t kCanDoYes = 1;
constexpr int32_t kCanDoNo = -1;
const char kCanReceiveEvents[] = "receiveVstEvents";
const char kCanReceiveMidi[] = "receiveVstMidiEvent";

// Copies at most limit characters of source, stopping at its terminator, and terminates text. A
// missing source gives an empty text.
void copyBounded(char* text, const char* source, size_t limit) {
  size_t length = 0;
  if (source != nullptr) {
    while (length < limit && source[length] != 0)
      ++length;
    std::memcpy(text, source, length);
  }
  text[length] = 0;
}

bool isBankProgram(int32_t program) {
  return program >= 0 && program < kProgramCount;
}

bool isParameter(int32_t index) {
  return index >= 0 && index < kParameterCount;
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

const char* hostString(const SynthEngine& engine, int entry) {
  if (engine.hostStrings == nullptr || entry < 0 || entry >= kHostStringCount) return nullptr;
  return engine.hostStrings[entry];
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
    // The rebuild at the new rate seeds the pitch values afresh.
    lastQueriedParam = kNoMemo;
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
    longestSubBlock = frames;
    lastQueriedParam = kNoMemo;
  }
  AudioEffectX::setBlockSize(frames);
}

void qorVst::setProgram(int32_t program) {
  // Numbers outside the bank are refused: the kit passes negative ones on, and the program names
  // would then be read from before the bank.
  if (!isBankProgram(program)) return;
  ChangerTurn turn = changerTurn();
  {
    InterfaceSide side = interfaceSide(turn);
    engine.setProgram(program);
    curProgram = program;
    engine.currentProgram = program;
  }
  lastQueriedParam = kNoMemo;
  ++engine.patchReplacements;
  engine.refreshParameterCache();
  if (engine.editorWindow != nullptr) {
    engine.updateCounter = 1;
    engine.repaintAtIdle = true;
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

void qorVst::setParameter(int32_t index, float value) {
  if (!isParameter(index)) return;
  // Hosts may answer the editor's announcement of a value by setting that very value, from
  // inside the announcement: the engine holds it already, and the editor's change still holds
  // nothing it would wait for.
  if (index == editorEcho.load() && value == editorEchoValue.load()) return;
  ChangerTurn turn = changerTurn();
  {
    InterfaceSide side = interfaceSide(turn);
    engine.setParameter(index, value);
  }
  // The memo would otherwise answer the next read with the value from before the change.
  lastQueriedParam = kNoMemo;
  if (engine.paramValues == nullptr) return;
  // Parameters the change moved along are marked by the engine; their knobs show the cache.
  const uint32_t moved = parametersMovedWith(index);
  engine.rereadParameters(moved);
  float& cached = engine.paramValues[index];
  if (std::isnan(value) || std::isnan(cached) || value == cached) {
    if (moved != 0) engine.repaintAtIdle = true;
    return;
  }
  cached = value;
  engine.markParameterControls(index);
  engine.repaintAtIdle = true;
}

void qorVst::announceEdit(int32_t index, float value) {
  editorEchoValue = value;
  editorEcho = index;
  announceAutomated(index, value);
  editorEcho = kNoEcho;
}

// Hosts ask for a value and its text one after the other; the memo serves the second request
// from the engine call of the first, once.
float qorVst::getParameter(int32_t index) {
  if (!isParameter(index)) return 0.0f;
  ChangerTurn turn = changerTurn();
  if (memoHolds(index)) {
    lastQueriedParam = kNoMemo;
    return lastQueriedValue;
  }
  makeMemo(index);
  if (engine.paramValues != nullptr) engine.paramValues[index] = lastQueriedValue;
  return lastQueriedValue;
}

void qorVst::getParameterDisplay(int32_t index, char* text) {
  if (!isParameter(index)) {
    text[0] = 0;
    return;
  }
  ChangerTurn turn = changerTurn();
  if (memoHolds(index)) {
    lastQueriedParam = kNoMemo;
  } else {
    makeMemo(index);
  }
  copyBounded(text, lastQueriedText, engine.paramStringLength);
}

// A memo made before the audio thread last wrote the patch would pair a stale value or text
// with the host's next request.
bool qorVst::memoHolds(int32_t index) const {
  return index == lastQueriedParam && lastQueriedGeneration == engine.patchGeneration.load();
}

void qorVst::makeMemo(int32_t index) {
  // Taken before the read, so that a write during it leaves the memo out of date, not wrong.
  lastQueriedGeneration = engine.patchGeneration.load();
  lastQueriedParam = index;
  lastQueriedValue = engine.getParameter(index, lastQueriedText);
}

void qorVst::getParameterName(int32_t index, char* text) {
  const char* source = nullptr;
  if (isParameter(index))
    source = hostString(engine, HostFirstParameterName + kHostStringsPerParameter * index);
  copyBounded(text, source, engine.paramStringLength);
}

void qorVst::getParameterLabel(int32_t index, char* text) {
  const char* source = nullptr;
  if (isParameter(index))
    source = hostString(engine, HostFirstParameterLabel + kHostStringsPerParameter * index);
  copyBounded(text, source, engine.paramStringLength);
}

int32_t qorVst::getChunk(void** data, bool /*isPreset*/) {
  *data = nullptr;
  if (engine.engineState == nullptr) return 0;
  // Hosts ask for the state during playback (autosave, undo), so the copy keeps only the other
  // changers out, never the audio side: that writes no more than the two controller fields,
  // which the copy reads as it writes them.
  ChangerTurn turn = changerTurn();
  engine.stampChunkHeader();
  engine.copyPatchBesideAudio(chunkCopy);
  *data = &chunkCopy;
  return chunkCopy.chunkSize;
}

int32_t qorVst::setChunk(void* data, int32_t byteSize, bool /*isPreset*/) {
  ChangerTurn turn = changerTurn();
  const int32_t answer = byteSize != 0 ? loadRecord(turn, data, byteSize) : 0;
  if (answer != 0) ++engine.patchReplacements;
  engine.refreshParameterCache();
  if (engine.editorWindow != nullptr) {
    ++engine.updateCounter;
    engine.repaintAtIdle = true;
  }
  return answer;
}

int32_t qorVst::loadRecord(const ChangerTurn& turn, const void* data, int32_t size) {
  int32_t answer = 0;
  {
    InterfaceSide side = interfaceSide(turn);
    answer = engine.loadPatch(data, size);
  }
  if (answer != 0) lastQueriedParam = kNoMemo;
  return answer;
}

bool qorVst::getEffectName(char* text) {
  copyBounded(text, hostString(engine, HostEffectName), kVstMaxEffectNameLen);
  return true;
}

bool qorVst::getVendorString(char* text) {
  copyBounded(text, hostString(engine, HostVendor), engine.vendorStringLength);
  return true;
}

bool qorVst::getProductString(char* text) {
  copyBounded(text, hostString(engine, HostProduct), engine.productStringLength);
  return true;
}

int32_t qorVst::getVendorVersion() {
  return engine.vendorVersion;
}

int32_t qorVst::canDo(char* text) {
  if (std::strcmp(text, kCanReceiveEvents) == 0) {
    return (engine.hostFlags & kHostFlagReceiveEvents) != 0 ? kCanDoYes : kCanDoNo;
  }
  if (std::strcmp(text, kCanReceiveMidi) == 0) {
    return (engine.hostFlags & kHostFlagReceiveMidi) != 0 ? kCanDoYes : kCanDoNo;
  }
  return kCanDoNo;
}
