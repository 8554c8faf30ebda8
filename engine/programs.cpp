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
    // An empty slot leaves the previous sound's tables in place.
    if (state->patch.patchName[0] == '\0') return;
    state->patch.envSet = int8_t(program);
  }

  rebuildTables(RebuildMainWave);
  rebuildTables(RebuildModWave);
  rebuildTables(RebuildFilters);
  rebuildTables(RebuildChorus);
  rebuildTables(RebuildEnvelope);
  showWaveType(state->patch.wave.type);
}
