// The host's requests about processing state, rates, programs, parameters and the state, as
// every door passes them on. Each is made on the desk within its turn and sent on to the sound;
// the bookkeeping after it (parameter cache, memo, editor flags) is the desk's alone.
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/parameters.h"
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

// While processing is suspended no block runs and the sound is set up at once; a host that does
// not suspend first has a sound prepared for the next block to swap in.
void Instrument::changeSampleRate(float rate) {
  DeskTurn turn(*this);
  // The desk plays nothing: its work buffers stay as they are.
  desk_.setSampleRate(rate, 0);
  hostRate = rate;
  // The rebuild at the new rate seeds the pitch values afresh.
  lastQueriedParam = kNoMemo;
  if (suspended.load()) {
    sound_.setSampleRate(rate, hostBlockSize);
  } else {
    prepareSound(rate, hostBlockSize);
  }
}

void Instrument::changeBlockSize(int32_t frames) {
  // The block walk cuts at the block size and the sound's buffers hold that many frames.
  if (frames <= 0) return;
  DeskTurn turn(*this);
  hostBlockSize = frames;
  lastQueriedParam = kNoMemo;
  if (suspended.load()) {
    sound_.setSampleRate(hostRate, frames);
    sound_.maxBlockSize = frames;
    longestSubBlock = frames;
  } else {
    prepareSound(hostRate, frames);
  }
}

void Instrument::prepareSound(float rate, int32_t blockSize) {
  const EngineState* desk = desk_.engineState;
  if (desk == nullptr) return;
  // Built from the desk, which holds every change sent; those the ring still carries change
  // nothing when the prepared sound meets them again.
  SynthEngine fresh(rate, blockSize);
  EngineState* state = fresh.engineState;
  if (state == nullptr) return;
  state->patch = desk->patch;
  state->bank[0] = desk->bank[0];
  state->bankState = desk->bankState;
  writeProgram(fresh, desk_.currentProgram);
  fresh.setProgram(-1);
  auto* prepared = new (std::nothrow) PreparedSound{nullptr, fresh.sampleRate, fresh.maxBlockSize};
  if (prepared == nullptr) return;
  prepared->state = fresh.detachState();
  if (PreparedSound* displaced = preparedSound_.exchange(prepared)) {
    SynthEngine::releaseState(displaced->state);
    delete displaced;
  }
}

void Instrument::releasePrepared() {
  for (std::atomic<PreparedSound*>* slot : {&preparedSound_, &retiredSound_}) {
    if (PreparedSound* sound = slot->exchange(nullptr)) {
      SynthEngine::releaseState(sound->state);
      delete sound;
    }
  }
}

void Instrument::selectProgram(int32_t program, int32_t* doorProgram) {
  // Numbers outside the bank are refused: a host may send any, and the program names would then
  // be read from outside the bank.
  if (!isBankProgram(program)) return;
  DeskTurn turn(*this);
  desk_.setProgram(program);
  writeProgram(desk_, program);
  if (doorProgram != nullptr) *doorProgram = program;
  send(ChangeKind::Program, program);
  lastQueriedParam = kNoMemo;
  ++desk_.patchReplacements;
  desk_.refreshParameterCache();
  if (desk_.editorWindow != nullptr) {
    desk_.updateCounter = 1;
    desk_.repaintAtIdle = true;
  }
}

// Within the turn; a door may read the number beside one, on any thread.
void Instrument::writeProgram(SynthEngine& engine, int32_t program) noexcept {
  std::atomic_ref<int32_t>(engine.currentProgram).store(program, std::memory_order_relaxed);
}

int32_t Instrument::currentProgram() noexcept {
  // Taken over by the turn when it is free; otherwise its holder is writing it, and the number
  // as it stands is the one asked for.
  if (tryTurn()) giveTurn();
  return std::atomic_ref<const int32_t>(desk_.currentProgram).load(std::memory_order_relaxed);
}

bool Instrument::programName(int32_t index, char* text) const {
  if (index == 0) {
    copyBounded(text, kKeepSlotName, kPatchNameBytes);
  } else if (isBankProgram(index) && desk_.engineState != nullptr) {
    copyBounded(text, desk_.engineState->bank[index].patchName, kPatchNameBytes);
  } else {
    text[0] = 0;
  }
  return isBankProgram(index);
}

void Instrument::changeParameter(int32_t index, float value) noexcept {
  if (!isParameter(index)) return;
  // Hosts may answer the editor's announcement of a value by setting that very value, from
  // inside the announcement: the desk holds it already, and the editor holds the turn.
  if (index == editorEcho.load() && value == editorEchoValue.load()) return;
  if (tryTurn()) {
    changeParameterWithin(index, value);
    giveTurn();
    return;
  }
  // Left for the holder, who looks for such changes after giving the turn back; trying once more
  // covers a holder that looked before this one was left.
  lateValues_[index].store(value);
  lateParameters_.fetch_or(1u << index);
  if (tryTurn()) giveTurn();
}

void Instrument::changeParameterWithin(int32_t index, float value) noexcept {
  desk_.setParameter(index, value);
  send(ChangeKind::Parameter, index, value);
  // The memo would otherwise answer the next read with the value from before the change.
  lastQueriedParam = kNoMemo;
  if (desk_.paramValues == nullptr) return;
  // Parameters the change moved along are marked by the engine; their knobs show the cache.
  const uint32_t moved = parametersMovedWith(index);
  desk_.rereadParameters(moved);
  float& cached = desk_.paramValues[index];
  if (std::isnan(value) || std::isnan(cached) || value == cached) {
    if (moved != 0) desk_.repaintAtIdle = true;
    return;
  }
  cached = value;
  desk_.markParameterControls(index);
  desk_.repaintAtIdle = true;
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
float Instrument::parameterValue(int32_t index) noexcept {
  if (!isParameter(index)) return 0.0f;
  if (!tryTurn()) return shownValues_[index].load();
  if (index == lastQueriedParam) {
    lastQueriedParam = kNoMemo;
  } else {
    makeMemo(index);
    if (desk_.paramValues != nullptr) desk_.paramValues[index] = lastQueriedValue;
  }
  const float value = lastQueriedValue;
  giveTurn();
  return value;
}

void Instrument::parameterText(int32_t index, char* text, size_t limit) noexcept {
  if (!isParameter(index)) {
    text[0] = 0;
    return;
  }
  if (!tryTurn()) {
    char shown[kScratchTextBytes];
    parameterFieldText(index, parameterFieldAt(index, shownValues_[index].load()), shown);
    copyBounded(text, shown, limit);
    return;
  }
  if (index == lastQueriedParam) {
    lastQueriedParam = kNoMemo;
  } else {
    makeMemo(index);
  }
  copyBounded(text, lastQueriedText, limit);
  giveTurn();
}

void Instrument::makeMemo(int32_t index) noexcept {
  lastQueriedParam = index;
  KESTRUNE_AUDIO_THREAD_EXCEPTION_BEGIN
  // The text is formatted; a host that asks for one on its audio thread meets that there.
  lastQueriedValue = desk_.getParameter(index, lastQueriedText);
  KESTRUNE_AUDIO_THREAD_EXCEPTION_END
}

const char* Instrument::hostText(int entry) const {
  if (desk_.hostStrings == nullptr || entry < 0 || entry >= kHostStringCount) return nullptr;
  return desk_.hostStrings[entry];
}

const PatchRecord* Instrument::saveState(int32_t* program) {
  if (desk_.engineState == nullptr) return nullptr;
  // Hosts ask for the state during playback (autosave, undo): the desk holds it whole, with what
  // the audio side changed taken over as the turn began.
  DeskTurn turn(*this);
  desk_.stampChunkHeader();
  stateCopy = desk_.engineState->patch;
  if (program != nullptr) *program = desk_.currentProgram;
  return &stateCopy;
}

int32_t Instrument::restoreState(const void* data, int32_t size, const int32_t* program) {
  DeskTurn turn(*this);
  int32_t answer = 0;
  if (data != nullptr && size >= kPatchBytes) {
    // Copied first: a host may hand back the very copy saveState gave it.
    PatchRecord record;
    std::memcpy(&record, data, kPatchBytes);
    answer = desk_.loadPatch(data, size);
    if (answer != 0) {
      int32_t counted = -1;
      if (program != nullptr && isBankProgram(*program)) {
        writeProgram(desk_, *program);
        counted = *program;
      }
      send(ChangeKind::Record, counted, 0.0f, &record, size);
      lastQueriedParam = kNoMemo;
      ++desk_.patchReplacements;
    }
  }
  desk_.refreshParameterCache();
  if (desk_.editorWindow != nullptr) {
    ++desk_.updateCounter;
    desk_.repaintAtIdle = true;
  }
  return answer;
}
