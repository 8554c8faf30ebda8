// What the LV2 plug-in, its Turtle and the hosts that load it agree on: the URIs, the port
// numbers and each control port's symbol, all read from the parameter table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/parameters.h"

#define KESTRUNE_LV2_URI "urn:qorvane:kestrune"

constexpr const char* kLv2PluginUri = KESTRUNE_LV2_URI;
constexpr const char* kLv2UiUri = KESTRUNE_LV2_URI "#ui";
// The state's properties: the patch record as a chunk, the program number as an integer, and the
// control ports' values the plug-in last applied, a chunk of one little-endian float per control
// port in port order (absent from presets and from states saved before it existed).
constexpr const char* kLv2PatchKey = KESTRUNE_LV2_URI "#patch";
constexpr const char* kLv2ProgramKey = KESTRUNE_LV2_URI "#program";
constexpr const char* kLv2PortsKey = KESTRUNE_LV2_URI "#ports";
// The preset of program p is this prefix followed by p.
constexpr const char* kLv2PresetPrefix = KESTRUNE_LV2_URI "#program";
constexpr const char* kLv2Binary = "kestrune_lv2.so";

enum Lv2Port : uint32_t {
  Lv2PortMidiIn,
  Lv2PortLeft,
  Lv2PortRight,
  Lv2PortFirstControl,
};
constexpr uint32_t kLv2ControlEnd = Lv2PortFirstControl + kParameterCount;
// After the controls, so that their numbers stay as hosts saved them: the atom output on which
// the plug-in tells the host that the patch changed beyond the ports.
constexpr uint32_t Lv2PortNotify = kLv2ControlEnd;
constexpr uint32_t kLv2PortCount = Lv2PortNotify + 1;

constexpr uint32_t lv2ControlPort(int32_t index) {
  return Lv2PortFirstControl + uint32_t(index);
}

// The smallest sequence buffer the plug-in asks of its host, in bytes.
constexpr uint32_t kLv2SequenceBytes = 8192;

// The control port's name: its group and its own name, or the name alone where the two are one
// ("Filter HPF", "Gain").
inline std::string lv2PortName(int32_t index) {
  const std::string group = kParameterGroupNames[kParameters[index].group];
  const std::string name = kParameters[index].name;
  return name == group ? name : group + " " + name;
}

// The control port's symbol: its name in lower case, words joined by underscores ("filter_hpf",
// "wave_form_param_1"); unique, since no group names a parameter twice.
inline std::string lv2Symbol(int32_t index) {
  std::string symbol;
  bool gap = false;
  for (const char c : lv2PortName(index)) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!word) {
      gap = true;
      continue;
    }
    if (gap && !symbol.empty()) symbol += '_';
    gap = false;
    symbol += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  return symbol;
}
