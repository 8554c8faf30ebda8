// The developer's text files beside the library: "debug.txt" supplies three envelopes, "out.txt"
// receives the current patch as a block of source text. When the commands run, and the bracket
// around the import's stores, are the editor's business.
#pragma once

#include <cstddef>

#include "engine/patch_record.h"

// The two files sit in the library's own folder under these names.
constexpr const char* kDebugFileName = "debug.txt";
constexpr const char* kOutFileName = "out.txt";

// Writes to path the path of fileName in the folder of the library file at modulePath: everything
// after the last '/' is replaced (a path without one gives fileName alone). Answers false, leaving
// path terminated but unusable, when the result with its terminator does not fit in size bytes.
bool siblingPath(const char* modulePath, const char* fileName, char* path, size_t size);

// Reads rows 2, 3 and 4 of the text file at path into volume, pitch and modulation. The caller
// passes copies of the current patch's envelopes and stores them back inside its engine change.
// A field that a row does not supply stays as it was; a row that is missing changes nothing.
// Answers false when the file cannot be opened.
bool readEnvelopeRows(const char* path, EnvelopeSpec& volume, EnvelopeSpec& pitch,
                      EnvelopeSpec& modulation);

// Writes the fourteen lines describing patch to path, replacing what was there. Answers false when
// the file cannot be opened or the writing fails.
bool writePatchSource(const char* path, const PatchRecord& patch);
