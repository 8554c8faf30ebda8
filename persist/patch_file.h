// Patch files: the 240-byte record on disk. A save writes the whole record or fails, leaving the
// earlier file or one no load takes for a patch, never part of one; a load never holds more than
// one record.
// Applying what was read is SynthEngine::loadPatch, which the caller makes inside its change
// bracket.
#pragma once

#include <cstdint>

#include "engine/patch_record.h"

enum PatchFileStatus : int8_t {
  PatchFileRead = 0,      // record and size are ready for SynthEngine::loadPatch
  PatchFileNotOpened,     // missing, not permitted, or no path
  PatchFileNotRegular,    // a folder, device or pipe
  PatchFileTooLarge,      // longer than a record's int32 length field can say
  PatchFileTooShort,      // shorter than one record
  PatchFileSizeMismatch,  // its length field does not give its size
  PatchFileUnreadable,    // reading failed part way
  PatchFileRefused,       // read, but SynthEngine::loadPatch does not take it for a patch
};

// What is wrong with a file of this status, for a message to the user.
const char* patchFileStatusText(PatchFileStatus status);

// Reads the first record of the file at path. On PatchFileRead, record holds the file's first
// kPatchBytes bytes and size its length, to be handed on as engine.loadPatch(&record, size);
// otherwise both are left alone. Only those bytes are ever read, however large the file. On
// PatchFileNotOpened for a path given, errno holds why the system would not open it.
PatchFileStatus readPatchFile(const char* path, PatchRecord& record, int32_t& size);

// Writes exactly the record's kPatchBytes bytes (stamped by SynthEngine::stampChunkHeader) to path,
// replacing any earlier content; through symbolic links, to the file they lead to. The bytes go to
// a new file in that file's folder that then takes the name, so a failed save leaves the earlier
// file as it was. Where the folder takes no new file, an existing file is rewritten in place, and
// a failure there can leave it refused as a patch, but never cut short or mixed with the earlier
// one. Answers whether the file was written.
bool writePatchFile(const char* path, const PatchRecord& record);
