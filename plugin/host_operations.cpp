// The host's requests about processing state, rates, programs, parameters and the state, as
// every door passes them on, and the editor's patch files, which load like a state. Changes of
// the engine go through the user-interface side of the busy handshake; the bookkeeping after them
// (parameter cache, memo, editor flags) stays within the changer's turn but lets the audio side
// run again.
#include <atomic>
#include <cmath>
#include <cstring>

#include "plugin/bounded_text.h"
#include "plugin/instrument.h"

namespace {

// The keep slot keeps this name whatever its record holds.
const char kKeepSlotName[] = "[*keep]";

constexpr int32_t kNoMemo = -1;

bool isBankProgram(int32_t program) {
  return program >= 0 && program < kProgramCount;
}

bool isParameter(int32_t index) {
  return index >= 0 && index < kParameterCount;
}

}  // namespace

// Hosts change the rate and block size while suspended; the handshake also covers those that do
// not, and keeps other changers out while the engine's buffers are replaced.
void Instrument::changeSampleRate(float rate) {
  InterfaceSide side = interfaceSide();
  engine.setSampleRate(rate, engine.maxBlockSize);
  hostRate = rate;
  // The rebuild at the new rate seeds the pitch values afresh.
  lastQueriedParam = kNoMemo;
}

void Instrument::changeBlockSize(int32_t frames) {
  // The block walk cuts at maxBlockSize and the engine's buffers hold that many frames.
  if (frames <= 0) return;
  InterfaceSide side = interfaceSide();
  engine.setSampleRate(hostRate, frames);
  engine.maxBlockSize = frames;
  longestSubBlock = frames;
  lastQueriedParam = kNoMemo;
}

void Instrument::selectProgram(int32_t program, int32_t* doorProgram) {
  // Numbers outside the bank are refused: a host may send any, and the program names would then
  // be read from outside the bank.
  if (!isBankProgram(program)) return;
  ChangerTurn turn = changerTurn();
  {
    InterfaceSide side = interfaceSide(turn);
    engine.setProgram(program);
    writeProgram(program);
    if (doorProgram != nullptr) *doorProgram = program;
  }
  lastQueriedParam = kNoMemo;
  ++engine.patchReplacements;
  engine.refreshParameterCache();
  if (engine.editorWindow != nullptr) {
    engine.updateCounter = 1;
    engine.repaintAtIdle = true;
  }
}

// Within a turn; a door may read the number beside one, on the audio thread.
void Instrument::writeProgram(int32_t program) {
  std::atomic_ref<int32_t>(engine.currentProgram).store(program, std::memory_order_relaxed);
}

int32_t Instrument::currentProgram() const noexcept {
  return std::atomic_ref<const int32_t>(engine.currentProgram).load(std::memory_order_relaxed);
}

bool Instrument::programName(int32_t index, char* text) const {
  if (index == 0) {
    copyBounded(text, kKeepSlotName, kPatchNameBytes);
  } else if (isBankProgram(index) && engine.engineState != nullptr) {
    copyBounded(text, engine.engineState->bank[index].patchName, kPatchNameBytes);
  } else {
    text[0] = 0;
  }
  return isBankProgram(index);
}

void Instrument::changeParameter(int32_t index, float value) {
  if (!isParameter(index)) return;
  // Hosts may answer the editor's announcement of a value by setting that very value, from
  // inside the announcement: the engine holds it already, and the editor's change still holds
  // nothing it would wait for.
  if (index == editorEcho.load() && value == editorEchoValue.load()) return;
  ChangerTurn turn = changerTurn();
  changeParameterWithin(turn, index, value);
}

bool Instrument::tryChangeParameter(int32_t index, float value) {
  if (!isParameter(index)) return true;
  if (index == editorEcho.load() && value == editorEchoValue.load()) return true;
  if (interfaceChangers.test_and_set()) return false;
  ChangerTurn turn(interfaceChangers, ChangerTurn::Won{});
  changeParameterWithin(turn, index, value);
  return true;
}

void Instrument::changeParameterWithin(const ChangerTurn& turn, int32_t index, float value) {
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

void Instrument::announceEdit(int32_t index, float value) {
  if (editorReports == nullptr) return;
  editorEchoValue = value;
  editorEcho = index;
  editorReports->editedValue(index, value);
  editorEcho = kNoEcho;
}

// Hosts ask for a value and its text one after the other; the memo serves the second request
// from the engine call of the first, once.
float Instrument::parameterValue(int32_t index) {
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

void Instrument::parameterText(int32_t index, char* text, size_t limit) {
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
  copyBounded(text, lastQueriedText, limit);
}

// A memo made before the audio thread last wrote the patch would pair a stale value or text
// with the host's next request.
bool Instrument::memoHolds(int32_t index) const {
  return index == lastQueriedParam && lastQueriedGeneration == engine.patchGeneration.load();
}

void Instrument::makeMemo(int32_t index) {
  // Taken before the read, so that a write during it leaves the memo out of date, not wrong.
  lastQueriedGeneration = engine.patchGeneration.load();
  lastQueriedParam = index;
  lastQueriedValue = engine.getParameter(index, lastQueriedText);
}

const char* Instrument::hostText(int entry) const {
  if (engine.hostStrings == nullptr || entry < 0 || entry >= kHostStringCount) return nullptr;
  return engine.hostStrings[entry];
}

const PatchRecord* Instrument::saveState(int32_t* program) {
  if (engine.engineState == nullptr) return nullptr;
  // Hosts ask for the state during playback (autosave, undo), so the copy keeps only the other
  // changers out, never the audio side: that writes no more than the two controller fields,
  // which the copy reads as it writes them.
  ChangerTurn turn = changerTurn();
  engine.stampChunkHeader();
  engine.copyPatchBesideAudio(stateCopy);
  // A program change on the audio thread writes the number within a turn too.
  if (program != nullptr) *program = engine.currentProgram;
  return &stateCopy;
}

int32_t Instrument::restoreState(const void* data, int32_t size, const int32_t* program) {
  ChangerTurn turn = changerTurn();
  const int32_t answer = size != 0 ? loadRecord(turn, data, size) : 0;
  if (answer != 0 && program != nullptr && isBankProgram(*program)) writeProgram(*program);
  if (answer != 0) ++engine.patchReplacements;
  engine.refreshParameterCache();
  if (engine.editorWindow != nullptr) {
    ++engine.updateCounter;
    engine.repaintAtIdle = true;
  }
  return answer;
}

int32_t Instrument::loadRecord(const ChangerTurn& turn, const void* data, int32_t size) {
  int32_t answer = 0;
  {
    InterfaceSide side = interfaceSide(turn);
    answer = engine.loadPatch(data, size);
  }
  if (answer != 0) lastQueriedParam = kNoMemo;
  return answer;
}
