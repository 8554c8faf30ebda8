// The editor's commands behind its command controls: Save, Load and Keep of the current patch,
// and the developer's envelope import and patch export beside the library. The file formats are
// persist's; the dialogs are the window system's.
#pragma once

#include <cstdint>

#include "editor/editor_owner.h"
#include "engine/synth_engine.h"

constexpr const char* kSaveTitle = "Save Patch file";
constexpr const char* kLoadTitle = "Load Patch file";
constexpr const char* kPatchFilter = "Patch file(*.bin)";
constexpr const char* kPatchPattern = "*.bin";
constexpr const char* kPatchExtension = "bin";

// The engine's command handler: only a release starts a command; a press, a drop or any other
// code does nothing. Save and Load finish when their dialog answers (qorGui::pollFileCommand).
void editorCommand(SynthEngine* engine, int32_t command, int32_t code);

// The steps after a dialog. A save stamps the header and writes the patch; a load applies a file
// that the engine accepts and changes nothing otherwise. Both answer whether they did it.
bool savePatchTo(EditorOwner& owner, SynthEngine& engine, const char* path);
bool loadPatchFrom(EditorOwner& owner, SynthEngine& engine, const char* path);

// The current patch into bank entry 0, where selecting program 0 finds it again.
void keepPatch(EditorOwner& owner, SynthEngine& engine);

// The developer files; both do nothing without "debug.txt" beside the library.
void importEnvelopes(EditorOwner& owner, SynthEngine& engine);
void exportPatch(EditorOwner& owner, SynthEngine& engine);

// The folder of the library file at modulePath, terminated, cut to size; empty without one.
void moduleFolder(const char* modulePath, char* folder, size_t size);
