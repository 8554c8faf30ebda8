// Operating-system services the instrument, its doors and the editor need: where the library file
// lives, where a saved file goes, a millisecond clock, sleeping and yielding. Windowing and drawing
// are other interfaces.
#pragma once

#include <cstddef>
#include <cstdint>

// Full path of the loaded file (library or program) that holds address, whichever folder was
// current when it was loaded or is now, cut to size - 1 characters and terminated; an empty text
// when the loader cannot tell.
void modulePathOf(const void* address, char* buffer, size_t size);

// The characters that end a folder's name in a path.
#ifdef _WIN32
constexpr const char* kPathSeparators = "\\/";
#else
constexpr const char* kPathSeparators = "/";
#endif

// The folder a Save dialog opens in, terminated: libraryFolder itself when the user may write
// there, otherwise the user's documents folder, or the home folder when there is none (a library
// installed for the whole system sits where a user cannot write). Falls back to libraryFolder
// when no folder of the user is known or fits in size - 1 characters.
void saveStartFolder(const char* libraryFolder, char* folder, size_t size);

// Where the loaded file that holds address begins in memory (on Windows, its module handle),
// which tells copies of one library apart; 0 when the loader cannot tell.
uintptr_t moduleBaseOf(const void* address);

// Milliseconds from an arbitrary start; wraps around after 49.7 days.
uint32_t tickCount();

void sleepMilliseconds(uint32_t milliseconds);

// Gives the rest of the time slice to another ready thread, if any.
void yieldThread();
