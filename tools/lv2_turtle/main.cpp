// Writes the LV2 bundle's Turtle into the folder given: manifest.ttl (the plug-in, its UI, its
// presets and their banks), kestrune.ttl (the release, ports from the parameter table in their
// groups, the state's keys) and presets.ttl (each named program of the bank as selecting it
// leaves the patch). Run by the build, so nothing in the Turtle can drift from the code.
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/parameters.h"
#include "plugin/instrument.h"
#include "plugin/lv2/lv2_ports.h"

namespace {

const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A release: hosts take an odd minor or micro version, or minor version 0, for a development
// version and hide it. The minor version rises when ports are added, the micro version by two
// for a release that changes nothing hosts rely on.
constexpr int kMinorVersion = 2;
constexpr int kMicroVersion = 0;
constexpr const char* kLicense = "http://spdx.org/licenses/GPL-3.0-or-later";
constexpr const char* kProjectUri = KESTRUNE_LV2_URI "#project";

constexpr float kAnyRate = 48000.0f;  // the patch a program leaves does not depend on the rate
constexpr int32_t kAnyBlock = 512;

// A float as a Turtle number that reads back as the same float.
std::string number(float value) {
  char text[32];
  // Nine significant digits are enough to restore any finite float exactly: 0.1f is written as
  // 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", double(value));
  std::string result = text;
  // A whole value such as 1 prints without a point and would read as a Turtle integer, so it
  // becomes 1.0. Text that already has a point or an exponent is left alone.
  if (result.find_first_of(".e") == std::string::npos) result += ".0";
  return result;
}

// A port's value: a whole number as an integer on a port that takes only those.
std::string portNumber(int32_t index, float value) {
  if (parameterIsStepped(index) && value == std::floor(value)) return std::to_string(int(value));
  return number(value);
}

std::string quoted(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    // char may be signed; without the cast, 0xE9 would be negative and print as FFFFFFE9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(byte));
      result += escape;
    } else {
      result += c;
    }
  }
  return result + "\"";
}

// Each three bytes become four digits, and a short last group is filled with =. The two bytes 01
// 02 form the group 0x010200, whose digit values 0, 16 and 8 give AQI=. No bytes give an empty
// string.
std::string base64(const void* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  for (size_t i = 0; i < size; i += 3) {
    // Bytes past the end count as zero bits and are never read.
    const uint32_t group = uint32_t(bytes[i]) << 16 |
                           (i + 1 < size ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < size ? uint32_t(bytes[i + 2]) : 0);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += i + 1 < size ? kDigits[(group >> 6) & 63] : '=';
    text += i + 2 < size ? kDigits[group & 63] : '=';
  }
  return text;
}

// The text goes in unescaped, so it must already be a valid URI.
std::string uri(const std::string& text) {
  return "<" + text + ">";
}

// The manifest and the preset file must use the same URI for a program, or a host could not
// connect the manifest entry with its data.
std::string presetUri(int32_t program) {
  return uri(std::string(kLv2PresetPrefix) + std::to_string(program));
}

// Stops at the first zero byte or at the field's end, so a name that fills the field without a
// terminator is read correctly. The view points into the record and must not outlive it.
std::string_view fieldText(const char* field, size_t bytes) {
  return {field, strnlen(field, bytes)};
}

// The banks hosts file the presets in, one a family, in the bank's order.
struct PresetBank {
  const char* name;
  const char* prefixes[3];  // what the names of its presets begin with
};
const PresetBank kPresetBanks[] = {
    {"Wave types", {"[*keep]", "type-01"}},
    {"Lead", {"Lead"}},
    {"Sequence", {"Sequence"}},
    {"Keys", {"Keys"}},
    {"Bass", {"Bass"}},
    {"Brass", {"Brass"}},
    {"Pad", {"Pad"}},
    {"Strings", {"Strings"}},
    {"Piano and organ", {"A.Piano", "E.Piano", "Organ"}},
    {"Guitar", {"A.Guitar", "E.Guitar"}},
    {"Bell", {"Bell"}},
    // Whatever no other bank takes: the drum and the effects.
    {"Drum and effects", {}},
};

const PresetBank& bankOf(std::string_view name) {
  for (const PresetBank& bank : kPresetBanks) {
    for (const char* prefix : bank.prefixes) {
      if (prefix != nullptr && name.starts_with(prefix)) return bank;
    }
  }
  return kPresetBanks[std::size(kPresetBanks) - 1];
}

std::string bankUri(const PresetBank& bank) {
  return uri(std::string(KESTRUNE_LV2_URI "#bank_") + lv2SymbolOf(bank.name));
}

std::string_view presetName(int32_t program) {
  const PatchRecord& entry = kBuiltinBank[program];
  return fieldText(entry.patchName, sizeof entry.patchName);
}

// A program with an empty name is left out of both the manifest and the preset file.
bool isPreset(const PatchRecord& entry) {
  return entry.patchName[0] != 0;
}

// A program's number and name as hosts list them, in the bank's order even where they sort by
// label: "042 Pad 01".
std::string numbered(int32_t program, std::string_view name) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d ", int(program));
  return digits + std::string(name);
}

// A step's label in the port's list, unique within it: its name, or its number where it has
// none. An envelope set goes by its program's number before its name, since several programs
// share one set's name and the empty programs name none.
std::string stepLabel(int32_t index, int32_t v, const PatchRecord (&bank)[kProgramCount]) {
  const std::string_view name = parameterStepName(index, v, bank);
  if (kParameters[index].steps == StepsEnvelopeSets)
    return numbered(v, name.empty() ? "Empty" : name);
  return name.empty() ? std::to_string(v) : std::string(name);
}

// The group hosts show a control port in: the editor's, except that the chorus joins the filters
// it sits between, and the gain, alone, is in none. Empty for none.
std::string controlGroupName(ParameterGroup group) {
  switch (group) {
    case GroupFilter:
    case GroupChorus:
      return "Filter and chorus";
    case GroupGain:
      return {};
    default:
      return kParameterGroupNames[group];
  }
}

// A group's URI from its symbol; group and port symbols share one namespace, so no group is named
// as a port is.
std::string groupUri(const std::string& symbol) {
  return uri(std::string(KESTRUNE_LV2_URI "#") + symbol);
}

constexpr const char* kOutputGroup = "output";

// Empty for any other label, in which case plugin() writes no unit.
std::string unitOf(const ParameterInfo& row) {
  if (std::strcmp(row.label, "[%]") == 0) return "units:pc";
  if (std::strcmp(row.label, "[Hz]") == 0) return "units:hz";
  return {};
}

std::string manifest() {
  std::ostringstream out;
  out << kPrefixes;
  out << uri(kLv2PluginUri) << "\n  a lv2:Plugin ;\n  lv2:binary <" << kLv2Binary
      << "> ;\n  rdfs:seeAlso <kestrune.ttl> .\n\n";
  // lv2:binary for hosts of today, ui:binary for those that read only the older name.
  out << uri(kLv2UiUri) << "\n  a ui:X11UI ;\n  lv2:binary <" << kLv2UiBinary
      << "> ;\n  ui:binary <" << kLv2UiBinary << "> ;\n  rdfs:seeAlso <kestrune.ttl> .\n";
  for (const PresetBank& bank : kPresetBanks)
    out << "\n"
        << bankUri(bank) << "\n  a pset:Bank ;\n  rdfs:label " << quoted(bank.name) << " .\n";
  for (int32_t p = 0; p < kProgramCount; ++p) {
    if (!isPreset(kBuiltinBank[p])) continue;
    out << "\n"
        << presetUri(p) << "\n  a pset:Preset ;\n  lv2:appliesTo " << uri(kLv2PluginUri)
        << " ;\n  pset:bank " << bankUri(bankOf(presetName(p)))
        << " ;\n  rdfs:seeAlso <presets.ttl> .\n";
  }
  return out.str();
}

std::string plugin(const PatchRecord (&bank)[kProgramCount]) {
  std::ostringstream out;
  out << kPrefixes;
  out << uri(kLv2PluginUri) << "\n  a lv2:Plugin, lv2:InstrumentPlugin ;\n"
      << "  doap:name \"" << kProductName << "\" ;\n"
      << "  rdfs:comment \"A " << kVoiceCount
      << "-voice wavetable synthesizer: each voice reads a wavetable that a second one bends, "
         "shaped by envelopes of volume, pitch and modulation, through a high-pass filter, a "
         "chorus, a low-pass filter and a soft saturator.\" ;\n"
      << "  doap:license <" << kLicense << "> ;\n"
      << "  lv2:project " << uri(kProjectUri) << " ;\n"
      << "  lv2:minorVersion " << kMinorVersion << " ;\n  lv2:microVersion " << kMicroVersion
      << " ;\n"
      << "  lv2:requiredFeature urid:map ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable, opts:options ;\n"
      << "  opts:supportedOption bufsz:maxBlockLength ;\n"
      << "  lv2:extensionData state:interface ;\n"
      << "  ui:ui " << uri(kLv2UiUri) << " ;\n"
      << "  pg:mainOutput " << groupUri(kOutputGroup) << " ;\n"
      << "  lv2:port [\n    a lv2:InputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports midi:MidiEvent ;\n    lv2:designation lv2:control ;\n"
      << "    lv2:index " << Lv2PortMidiIn << " ;\n    lv2:symbol \"midi_in\" ;\n"
      << "    lv2:name \"MIDI in\" ;\n    rsz:minimumSize " << kLv2SequenceBytes << " ;\n  ] , [\n"
      << "    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << Lv2PortLeft
      << " ;\n    lv2:symbol \"left\" ;\n    lv2:name \"Left\" ;\n"
      << "    pg:group " << groupUri(kOutputGroup) << " ;\n    lv2:designation pg:left ;\n  ] , [\n"
      << "    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << Lv2PortRight
      << " ;\n    lv2:symbol \"right\" ;\n    lv2:name \"Right\" ;\n"
      << "    pg:group " << groupUri(kOutputGroup) << " ;\n    lv2:designation pg:right ;\n  ]";
  for (int32_t i = 0; i < kParameterCount; ++i) {
    const ParameterInfo& row = kParameters[i];
    // Every value the knob reaches or a program holds, so that each preset sets every port.
    const FieldRange held = parameterHeldRange(i);
    const float low = held.lowest;
    const float high = held.highest;
    out << " , [\n    a lv2:InputPort, lv2:ControlPort ;\n"
        << "    lv2:index " << Lv2PortFirstControl + uint32_t(i) << " ;\n"
        << "    lv2:symbol \"" << lv2Symbol(i) << "\" ;\n"
        << "    lv2:name " << quoted(lv2PortName(i)) << " ;\n"
        << "    lv2:default " << portNumber(i, parameterFieldAt(i, parameterDefault(i))) << " ;\n"
        << "    lv2:minimum " << number(low) << " ;\n"
        << "    lv2:maximum " << number(high) << " ;\n";
    const std::string group = controlGroupName(row.group);
    if (!group.empty()) out << "    pg:group " << groupUri(lv2SymbolOf(group)) << " ;\n";
    const std::string unit = unitOf(row);
    if (!unit.empty()) out << "    units:unit " << unit << " ;\n";
    if (parameterIsStepped(i)) {
      const bool named = row.steps != StepsByNumber;
      out << "    lv2:portProperty lv2:integer" << (named ? ", lv2:enumeration" : "") << " ;\n";
      if (named) {
        for (int32_t v = int32_t(low); v <= int32_t(high); ++v) {
          out << "    lv2:scalePoint [ rdfs:label " << quoted(stepLabel(i, v, bank))
              << " ; rdf:value " << v << " ] ;\n";
        }
      }
    }
    out << "  ]";
  }
  out << " , [\n    a lv2:OutputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports state:StateChanged ;\n"
      << "    lv2:index " << Lv2PortNotify << " ;\n    lv2:symbol \"notify\" ;\n"
      << "    lv2:name \"Notify\" ;\n  ]";
  out << " .\n\n";
  out << groupUri(kOutputGroup) << "\n  a pg:OutputGroup, pg:StereoGroup ;\n  lv2:symbol \""
      << kOutputGroup << "\" ;\n  lv2:name \"Output\" .\n\n";
  std::set<std::string> described;
  for (int32_t g = 0; g < kParameterGroupCount; ++g) {
    const std::string name = controlGroupName(ParameterGroup(g));
    const std::string symbol = lv2SymbolOf(name);
    if (name.empty() || !described.insert(symbol).second) continue;
    out << groupUri(symbol) << "\n  a pg:InputGroup ;\n  lv2:symbol \"" << symbol
        << "\" ;\n  lv2:name " << quoted(name) << " .\n\n";
  }
  // The maintainer is the project's: hosts look there for the plug-in's author.
  out << uri(kProjectUri) << "\n  a doap:Project ;\n"
      << "  doap:name \"" << kProductName << "\" ;\n"
      << "  doap:license <" << kLicense << "> ;\n"
      << "  doap:maintainer [ foaf:name \"" << kVendorName << "\" ] .\n\n";
  // The state's keys, which hosts store under these names in their projects.
  out << uri(kLv2PatchKey) << "\n  a rdf:Property ;\n  rdfs:label \"Patch\" ;\n"
      << "  rdfs:comment \"The sound as it stands: its " << kPatchBytes
      << "-byte patch record, the layout of a patch file.\" ;\n"
      << "  rdfs:range atom:Chunk .\n\n";
  out << uri(kLv2ProgramKey) << "\n  a rdf:Property ;\n  rdfs:label \"Program\" ;\n"
      << "  rdfs:comment \"The number of the program selected last, 0 to " << kProgramCount - 1
      << ", whose sound may have been edited since.\" ;\n"
      << "  rdfs:range atom:Int .\n\n";
  out << uri(kLv2PortsKey) << "\n  a rdf:Property ;\n  rdfs:label \"Ports\" ;\n"
      << "  rdfs:comment \"The value each of the " << kParameterCount
      << " control ports had when the plug-in last applied it, as little-endian 32-bit floats in "
         "port order: ports a host sets back to them change nothing.\" ;\n"
      << "  rdfs:range atom:Chunk .\n\n";
  out << uri(kLv2UiUri) << "\n  a ui:X11UI ;\n"
      << "  lv2:requiredFeature ui:parent, ui:idleInterface, <" LV2_INSTANCE_ACCESS_URI ">, <"
      << LV2_DATA_ACCESS_URI "> ;\n"
      << "  lv2:optionalFeature ui:touch, ui:noUserResize ;\n"
      << "  lv2:extensionData ui:idleInterface .\n";
  return out.str();
}

std::string presets(Instrument& instrument) {
  std::ostringstream out;
  out << kPrefixes;
  for (int32_t p = 0; p < kProgramCount; ++p) {
    const PatchRecord& entry = kBuiltinBank[p];
    if (!isPreset(entry)) continue;
    instrument.selectProgram(p);
    const PatchRecord* state = instrument.saveState();
    out << presetUri(p) << "\n  a pset:Preset ;\n  lv2:appliesTo " << uri(kLv2PluginUri) << " ;\n"
        << "  rdfs:label " << quoted(numbered(p, presetName(p))) << " ;\n"
        << "  lv2:port";
    bool first = true;
    for (int32_t i = 0; i < kParameterCount; ++i) {
      const float value = parameterFieldOf(*state, i);
      out << (first ? " [\n" : " , [\n") << "    lv2:symbol \"" << lv2Symbol(i)
          << "\" ;\n    pset:value " << portNumber(i, value) << " ;\n  ]";
      first = false;
    }
    out << " ;\n  state:state [\n    " << uri(kLv2PatchKey) << " \""
        << base64(state, size_t(state->chunkSize)) << "\"^^xsd:base64Binary ;\n    "
        << uri(kLv2ProgramKey) << " \"" << p << "\"^^xsd:int ;\n  ] .\n\n";
  }
  return out.str();
}

// Binary mode keeps line ends the same on every platform. The folder must already exist, as
// opening a file does not create it.
bool write(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = folder + "/" + name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes the buffered text, so the test below catches a failed open, a failed write and
  // a failed flush alike.
  file.close();
  if (file) return true;
  std::cerr << "lv2_turtle: cannot write " << path << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: lv2_turtle BUNDLE_FOLDER\n";
    return 2;
  }
  Instrument instrument({kAnyRate, kAnyBlock});
  if (instrument.saveState() == nullptr) {
    std::cerr << "lv2_turtle: the engine did not start\n";
    return 1;
  }
  const std::string folder = argv[1];
  const bool written = write(folder, "manifest.ttl", manifest()) &&
                       write(folder, "kestrune.ttl", plugin(kBuiltinBank)) &&
                       write(folder, "presets.ttl", presets(instrument));
  return written ? 0 : 1;
}
