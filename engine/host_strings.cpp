// The process-wide texts the host reads: effect name, vendor, product, then the name and unit
// label of each of the 24 parameters.
#include "engine/synth_engine.h"

// One name and label pair per line, by parameter index.
// clang-format off
const char* const kHostStrings[kHostStringCount] = {
    "qor006(Kestrune)", "Qorvane", "Kestrune",
    "Level", "[%]",       // 0
    "Times", "",          // 1
    "X", "",              // 2
    "Y", "",              // 3
    "HPF", "[Hz]",        // 4
    "LPF", "[Hz]",        // 5
    "Freq.", "[Hz]",      // 6
    "Depth", "",          // 7
    "Type", "",           // 8
    "Window", "[%]",      // 9
    "Param.1", "",        // 10
    "Param.2", "",        // 11
    "Param.3", "",        // 12
    "Param.4", "",        // 13
    "Param.5", "",        // 14
    "Param.6", "",        // 15
    "Param.7", "",        // 16
    "Type", "",           // 17
    "Attack", "",         // 18
    "Sustain", "",        // 19
    "Start", "",          // 20
    "Attack", "",         // 21
    "End", "",            // 22
    "Gain", "[%]",        // 23
};
// clang-format on

// Wave-type names follow the effect name, vendor and product in one table, so that type t takes
// entry t + 2 and type 0 shows the product name.
const char* const kWaveTypeTexts[kWaveTypeTextCount] = {
    "qor006(Kestrune)", "Qorvane", "Kestrune", "Sin", "Rect", "Rect2", "Sin-N", "Sin-X",
};
