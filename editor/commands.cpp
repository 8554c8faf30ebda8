// What the command controls do once released: Save and Load through a file dialog that runs
// beside the host, Keep into the bank's keep slot, and the developer's import and export. Every
// change of the engine is made inside an engine change and told to the owner there; the disk is
// never touched inside one.
#include "editor/commands.h"

#include <cstdio>
#include <cstring>

#include "editor/controls.h"
#include "editor/qor_gui.h"
#include "engine/patch_bounds.h"
#include "persist/diagnostic_files.h"
#include "persist/patch_file.h"
#include "platform/editor_window.h"
#include "platform/system.h"

void editorCommand(SynthEngine* engine, int32_t command, int32_t code) {
  if (engine == nullptr || code != MsgRelease) return;
  qorGui* editor = static_cast<qorGui*>(engine->editorContext);
  if (editor == nullptr) return;
  switch (command) {
    case CmdSave:
    case CmdLoad:
      editor->startFileCommand(command);
      break;
    case CmdKeep:
      keepPatch(editor->owner, *engine);
      break;
    case CmdImportEnvelopes:
      importEnvelopes(editor->owner, *engine);
      break;
    case CmdExportPatch:
      exportPatch(editor->owner, *engine);
      break;
    default:
      break;
  }
}

void qorGui::startFileCommand(int32_t command) {
  // One dialog at a time; a second Save or Load while one is open is not queued.
  if (dialog != nullptr) return;
  char folder[kModulePathBytes];
  moduleFolder(engine.modulePath, folder, sizeof(folder));
  const bool saving = command == CmdSave;
  // Load opens beside the library as it always has; Save moves to the user's own folders when
  // the library's is closed to them.
  char saveFolder[kModulePathBytes];
  if (saving) saveStartFolder(folder, saveFolder, sizeof(saveFolder));
  dialog = startFileDialog(saving ? FileDialog::Save : FileDialog::Open,
                           saving ? kSaveTitle : kLoadTitle, kPatchFilter, kPatchPattern,
                           kPatchExtension, saving ? saveFolder : folder);
  dialogCommand = command;
  // A modal dialog has its answer already; waiting for an idle call would lose it with a host
  // that sends none.
  pollFileCommand();
}

void qorGui::pollFileCommand() {
  if (dialog == nullptr) return;
  const FileDialog::State state = dialog->poll();
  if (state == FileDialog::Running) return;
  if (state == FileDialog::Chosen) {
    const char* chosen = dialog->path();
    char path[kModulePathBytes] = {};
    if (chosen != nullptr) std::memcpy(path, chosen, strnlen(chosen, sizeof(path) - 1));
    if (path[0] != 0) {
      if (dialogCommand == CmdSave) {
        savePatchTo(owner, engine, path);
      } else if (loadPatchFrom(owner, engine, path)) {
        owner.parametersMoved();
        owner.patchEdited();
      }
    }
  }
  dialog.reset();
  // A loaded patch raised updateCounter, so this paint redraws everything.
  invalidateWindow();
}

bool savePatchTo(EditorOwner& owner, SynthEngine& engine, const char* path) {
  if (engine.engineState == nullptr || path == nullptr) return false;
  PatchRecord record;
  {
    EngineChange change(owner);
    engine.stampChunkHeader();
    record = engine.engineState->patch;
  }
  return writePatchFile(path, record);
}

bool loadPatchFrom(EditorOwner& owner, SynthEngine& engine, const char* path) {
  PatchRecord record;
  int32_t size = 0;
  if (path == nullptr || readPatchFile(path, record, size) != PatchFileRead) return false;
  EngineChange change(owner);
  if (engine.loadPatch(&record, size) == 0) return false;
  owner.recordLoaded(record, size);
  owner.patchChanged();
  return true;
}

void keepPatch(EditorOwner& owner, SynthEngine& engine) {
  EngineState* state = engine.engineState;
  if (state == nullptr) return;
  {
    // Program selection, on any changer's thread, reads the slot.
    EngineChange change(owner);
    state->bank[0] = state->patch;
    owner.keepSlotWritten();
  }
  owner.patchEdited();
}

void importEnvelopes(EditorOwner& owner, SynthEngine& engine) {
  EngineState* state = engine.engineState;
  char path[kModulePathBytes];
  if (state == nullptr || engine.modulePath == nullptr ||
      !siblingPath(engine.modulePath, kDebugFileName, path, sizeof(path))) {
    return;
  }
  EnvelopeSpec volume, pitch, modulation;
  {
    EngineChange change(owner);
    volume = state->patch.volumeEnv;
    pitch = state->patch.pitchEnv;
    modulation = state->patch.modEnv;
  }
  if (!readEnvelopeRows(path, volume, pitch, modulation)) return;
  {
    // Note-on reads the envelopes on the audio thread.
    EngineChange change(owner);
    state->patch.volumeEnv = volume;
    state->patch.pitchEnv = pitch;
    state->patch.modEnv = modulation;
    // The file's numbers are unchecked, as a loaded record's are: held to the same ranges.
    confinePatch(state->patch);
    owner.envelopesWritten();
  }
  owner.patchEdited();
}

void exportPatch(EditorOwner& owner, SynthEngine& engine) {
  EngineState* state = engine.engineState;
  char path[kModulePathBytes];
  if (state == nullptr || engine.modulePath == nullptr ||
      !siblingPath(engine.modulePath, kDebugFileName, path, sizeof(path))) {
    return;
  }
  // The developer's file beside the library is what switches the export on.
  std::FILE* marker = std::fopen(path, "r");
  if (marker == nullptr) return;
  std::fclose(marker);
  if (!siblingPath(engine.modulePath, kOutFileName, path, sizeof(path))) return;
  PatchRecord patch;
  {
    EngineChange change(owner);
    patch = state->patch;
  }
  writePatchSource(path, patch);
}

void moduleFolder(const char* modulePath, char* folder, size_t size) {
  if (folder == nullptr || size == 0) return;
  folder[0] = 0;
  if (modulePath == nullptr) return;
  // The last separator; Windows names the library with backslashes.
  const char* slash = nullptr;
  for (const char* p = modulePath; *p != 0; ++p) {
    if (std::strchr(kPathSeparators, *p) != nullptr) slash = p;
  }
  if (slash == nullptr) return;
  size_t length = slash == modulePath ? 1 : size_t(slash - modulePath);  // the root keeps its '/'
  if (length > size - 1) length = size - 1;
  std::memcpy(folder, modulePath, length);
  folder[length] = 0;
}
