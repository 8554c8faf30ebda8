// The program's state between runs: the current patch and program in one file under the user's
// configuration folder, replaced whole on every save.
#pragma once

#include <string>

class Instrument;

// $XDG_CONFIG_HOME/kestrune/state.bin, or under ~/.config where that is not set; an instance
// named apart from the first (a second JACK client, kestrune-01) keeps state-kestrune-01.bin
// there. Empty when neither folder can be had.
std::string stateFilePath(const std::string& instance = {});

// Writes the current patch record and program number; answers whether the file was replaced.
bool saveStateFile(const std::string& path, Instrument& instrument);
// Gives the instrument the saved patch and program; answers false, changing nothing, for a
// missing file or one the engine does not take.
bool loadStateFile(const std::string& path, Instrument& instrument);
// Loads a patch file as the current patch, keeping the program number; false with why in error.
bool loadPatchFile(const std::string& path, Instrument& instrument, std::string& error);
