// The desk's turn, the changes it sends to the sound, and what each side publishes for the other:
// the desk's state for a resync, the sound's for the desk to take over. The audio thread never
// waits here: it takes what is ready at a block's start and leaves the rest for the next.
#include <algorithm>
#include <cstring>

#include "engine/parameters.h"
#include "platform/system.h"
#include "plugin/instrument.h"

namespace {

constexpr int32_t kNoMemo = -1;
// A reader meeting the audio side's write tries again this often before leaving the take-over to
// the next turn; the write is some thirty words long.
constexpr int kReadAttempts = 8;

bool isBankProgram(int32_t program) {
  return program >= 0 && program < kProgramCount;
}

}  // namespace

void Instrument::takeTurn() {
  // Only callers that may wait come here, never the audio thread: a holder keeps the turn for one
  // change or one look, so a yield is enough.
  while (deskTurn_.test_and_set())
    yieldThread();
  // A sound the audio side swapped out is freed here, off the audio thread.
  if (PreparedSound* retired = retiredSound_.exchange(nullptr)) {
    SynthEngine::releaseState(retired->state);
    delete retired;
  }
  adoptSound();
}

bool Instrument::tryTurn() noexcept {
  if (deskTurn_.test_and_set()) return false;
  adoptSound();
  return true;
}

void Instrument::giveTurn() noexcept {
  for (;;) {
    makeLateChanges();
    publishDesk();
    deskTurn_.clear();
    // A change left after our last look: made by whoever holds the turn next, or by us again if
    // no one does.
    if (lateParameters_.load() == 0 || deskTurn_.test_and_set()) return;
  }
}

void Instrument::makeLateChanges() noexcept {
  const uint32_t late = lateParameters_.exchange(0);
  if (late == 0) return;
  // Those that move others first (the envelope set seeds the pitch values), so that a pitch
  // value left beside one keeps its own.
  for (const bool moving : {true, false}) {
    for (int32_t index = 0; index < kParameterCount; ++index) {
      if ((late >> index & 1u) == 0 || (parametersMovedWith(index) != 0) != moving) continue;
      changeParameterWithin(index, lateValues_[index].load());
    }
  }
}

void Instrument::send(ChangeKind kind, int32_t index, float value, const void* record,
                      int32_t size) noexcept {
  const uint64_t sequence = changesSent_.load(std::memory_order_relaxed) + 1;
  changesSent_.store(sequence, std::memory_order_release);
  deskMoved_ = true;
  if (resyncing_) return;
  Change change{sequence, kind, index, value, size, {}};
  if (record != nullptr) std::memcpy(&change.record, record, kPatchBytes);
  if (changes_.push(change)) return;
  // The audio side has not come for a ring's worth of changes (a host that stopped calling it,
  // or a flood): from here the desk's whole state goes instead, whatever more changes.
  resyncing_ = true;
  resyncs_.fetch_add(1, std::memory_order_relaxed);
}

void Instrument::publishDesk() noexcept {
  for (int32_t index = 0; index < kParameterCount; ++index)
    shownValues_[index].store(desk_.parameterValue(index), std::memory_order_relaxed);
  if (resyncing_ && deskMoved_ && desk_.engineState != nullptr) {
    const EngineState& desk = *desk_.engineState;
    const uint64_t sequence = changesSent_.load(std::memory_order_relaxed);
    deskState_.store({desk.patch, desk.bank[0], sequence, desk_.currentProgram, desk.bankState});
    resyncUpTo_.store(sequence);
  }
  deskMoved_ = false;
}

void Instrument::adoptSound() noexcept {
  // The sound took the desk's whole state: changes go by the ring again.
  if (resyncing_ && resyncUpTo_.load() == 0) resyncing_ = false;
  if (soundState_.version() == adoptedVersion_ || desk_.engineState == nullptr) return;
  SoundState sound;
  uint32_t version = 0;
  bool read = false;
  for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt)
    read = soundState_.tryLoad(sound, version);
  if (!read) return;
  adoptedVersion_ = version;
  // Behind the desk, the sound would take back what the desk has sent; once it has applied
  // everything, it publishes again.
  if (sound.applied != changesSent_.load(std::memory_order_relaxed)) return;
  EngineState& desk = *desk_.engineState;
  const bool programMoved = sound.program != desk_.currentProgram;
  if (!programMoved && std::memcmp(&sound.patch, &desk.patch, kPatchBytes) == 0) return;

  float before[kParameterCount];
  for (int32_t index = 0; index < kParameterCount; ++index)
    before[index] = desk_.parameterValue(index);
  desk.patch = sound.patch;
  desk.bankState = sound.bankState;
  writeProgram(desk_, sound.program);
  lastQueriedParam = kNoMemo;
  if (programMoved) {
    // A program the host chose inside a block: the editor shows the new patch whole.
    desk_.setProgram(-1);
    ++desk_.patchReplacements;
    desk_.refreshParameterCache();
    desk_.updateCounter = 1;
    desk_.repaintAtIdle = true;
    return;
  }
  uint32_t moved = 0;
  int groups = 0;
  for (int32_t index = 0; index < kParameterCount; ++index) {
    if (desk_.parameterValue(index) == before[index]) continue;
    moved |= 1u << index;
    groups |= kParameters[index].rebuild;
  }
  if (moved == 0) return;
  // The wave display and the envelope caption follow what the audio side changed.
  if (groups != 0) desk_.rebuildTables(groups);
  desk_.showParametersMoved(moved);
  desk_.rereadParameters(moved);
  desk_.repaintAtIdle = true;
}

void Instrument::followDesk() noexcept {
  // A sound prepared for a new rate or block size; the one it replaces waits for the main thread
  // to free it, and a second is swapped in only once that has happened.
  if (preparedSound_.load() != nullptr && retiredSound_.load() == nullptr) {
    if (PreparedSound* prepared = preparedSound_.exchange(nullptr)) {
      sound_.exchangeState(prepared->state, prepared->rate, prepared->blockSize);
      longestSubBlock.store(sound_.maxBlockSize);
      retiredSound_.store(prepared);
      soundMoved_ = true;
    }
  }
  if (const uint64_t upTo = resyncUpTo_.load(); upTo != 0) {
    DeskState desk;
    uint32_t version = 0;
    // A write under way, or a state older than the resync asks for: the next block takes it.
    if (!deskState_.tryLoad(desk, version) || desk.sequence < upTo) return;
    if (EngineState* state = sound_.engineState) {
      state->patch = desk.patch;
      state->bank[0] = desk.keepSlot;
      state->bankState = desk.bankState;
      writeProgram(sound_, desk.program);
      sound_.setProgram(-1);
    }
    changesApplied_.store(desk.sequence);
    soundMoved_ = true;
    uint64_t expected = upTo;
    resyncUpTo_.compare_exchange_strong(expected, 0);
  }
  // What the ring still holds from before a resync is in the state it took.
  for (const Change* change = changes_.front(); change != nullptr; change = changes_.front()) {
    if (change->sequence > changesApplied_.load(std::memory_order_relaxed)) {
      applyChange(*change);
      changesApplied_.store(change->sequence);
    }
    changes_.pop();
  }
}

void Instrument::applyChange(const Change& change) noexcept {
  soundMoved_ = true;
  EngineState* state = sound_.engineState;
  if (state == nullptr) return;
  PatchRecord& patch = state->patch;
  switch (change.kind) {
    case ChangeKind::Parameter:
      sound_.setParameter(change.index, change.value);
      break;
    case ChangeKind::Program:
      sound_.setProgram(change.index);
      writeProgram(sound_, change.index);
      break;
    case ChangeKind::Record:
      if (sound_.loadPatch(&change.record, change.size) != 0 && isBankProgram(change.index))
        writeProgram(sound_, change.index);
      break;
    case ChangeKind::KeepSlot:
      state->bank[0] = change.record;
      break;
    case ChangeKind::Envelopes:
      patch.volumeEnv = change.record.volumeEnv;
      patch.pitchEnv = change.record.pitchEnv;
      patch.modEnv = change.record.modEnv;
      break;
    case ChangeKind::Name:
      std::memcpy(patch.patchName, change.record.patchName, kPatchNameBytes);
      break;
  }
}

void Instrument::publishSound() noexcept {
  soundMoved_ = false;
  publishedGeneration_ = sound_.patchGeneration.load(std::memory_order_relaxed);
  const EngineState* state = sound_.engineState;
  if (state == nullptr) return;
  soundState_.store({state->patch, changesApplied_.load(std::memory_order_relaxed),
                     sound_.currentProgram, state->bankState});
}

// Outside a block (a host's flush between blocks) the desk's earlier changes come first.
void Instrument::playParameter(int32_t index, float value) noexcept {
  if (index < 0 || index >= kParameterCount) return;
  if (!inBlock_) followDesk();
  sound_.setParameter(index, value);
  soundMoved_ = true;
  if (!inBlock_) publishSound();
}

bool Instrument::playProgram(int32_t program) noexcept {
  if (!inBlock_) followDesk();
  if (!isBankProgram(program) || program == sound_.currentProgram) return false;
  sound_.setProgram(program);
  writeProgram(sound_, program);
  soundMoved_ = true;
  if (!inBlock_) publishSound();
  return true;
}

uint32_t Instrument::soundGeneration() const noexcept {
  return sound_.patchGeneration.load(std::memory_order_relaxed);
}
