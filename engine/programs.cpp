// Program selection: copying a bank record into the current patch and rebuilding what derives
// from it. Program 0 is the keep slot.
#include "engine/synth_engine.h"

void SynthEngine::setProgram(int32_t program) {
  EngineState* state = engineState;
  if (state == nullptr) return;
  // Only -1 (rebuild from the current patch) and real bank entries are meaningful; anything
  // else would read outside the bank.
  if (program < -1 || program >= kProgramCount) return;
  if (program == currentProgram && state->bankState == BankSelected) return;

  if (program >= 0) {
    if (state->bankState != BankFresh) {
      state->patch = state->bank[program];
      state->bankState = BankSelected;
    } else {
      state->bankState = BankStarted;
    }
    if (state->patch.patchName[0] == '\0') {
      // An empty slot plays nothing (its gain is 0), so its main table and envelope set change
      // no sound, and the editor shows what the slot holds; the previous sound's filters and
      // chorus stay, so that what still rings in them fades as before.
      rebuildTables(RebuildMainWave);
      rebuildTables(RebuildEnvelope);
      showWaveType(state->patch.wave.type);
      return;
    }
    state->patch.envSet = int8_t(program);
  }

  // Selecting a program seeds the three pitch values from its pitch envelope. Rebuilding the
  // current patch (a new rate, a loaded record, the editor's first open) must not: they may hold
  // the user's own edits, which would otherwise be lost without a trace.
  PatchRecord& patch = state->patch;
  const int8_t pitch[3] = {patch.pitchStart, patch.pitchAttack, patch.pitchEnd};
  rebuildTables(RebuildMainWave);
  rebuildTables(RebuildModWave);
  rebuildTables(RebuildFilters);
  rebuildTables(RebuildChorus);
  rebuildTables(RebuildEnvelope);
  if (program < 0) {
    patch.pitchStart = pitch[0];
    patch.pitchAttack = pitch[1];
    patch.pitchEnd = pitch[2];
  }
  showWaveType(patch.wave.type);
}
