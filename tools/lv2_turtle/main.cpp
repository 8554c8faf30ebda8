// Writes the LV2 bundle's Turtle into the folder given: manifest.ttl (the plug-in, its UI and
// its presets), kestrune.ttl (ports from the parameter table) and presets.ttl (each named
// program of the bank as selecting it leaves the patch). Run by the build, so nothing in the
// Turtle can drift from the code.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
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
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

constexpr float kAnyRate = 48000.0f;  // the patch a program leaves does not depend on the rate
constexpr int32_t kAnyBlock = 512;
constexpr uint8_t kTextLength = 64;

// A float as a Turtle number that reads back as the same float.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(value));
  std::string result = text;
  if (result.find_first_of(".e") == std::string::npos) result += ".0";
  return result;
}

std::string quoted(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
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

std::string base64(const void* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  for (size_t i = 0; i < size; i += 3) {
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

std::string uri(const std::string& text) {
  return "<" + text + ">";
}

std::string presetUri(int32_t program) {
  return uri(std::string(kLv2PresetPrefix) + std::to_string(program));
}

std::string_view fieldText(const char* field, size_t bytes) {
  return {field, strnlen(field, bytes)};
}

bool isPreset(const PatchRecord& entry) {
  return entry.patchName[0] != 0;
}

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
  out << uri(kLv2UiUri) << "\n  a ui:X11UI ;\n  ui:binary <" << kLv2Binary
      << "> ;\n  rdfs:seeAlso <kestrune.ttl> .\n";
  for (int32_t p = 0; p < kProgramCount; ++p) {
    if (!isPreset(kBuiltinBank[p])) continue;
    out << "\n"
        << presetUri(p) << "\n  a pset:Preset ;\n  lv2:appliesTo " << uri(kLv2PluginUri)
        << " ;\n  rdfs:seeAlso <presets.ttl> .\n";
  }
  return out.str();
}

std::string plugin(const PatchRecord (&bank)[kProgramCount]) {
  std::ostringstream out;
  out << kPrefixes;
  out << uri(kLv2PluginUri) << "\n  a lv2:Plugin, lv2:InstrumentPlugin ;\n"
      << "  doap:name \"" << kProductName << "\" ;\n"
      << "  doap:maintainer [ foaf:name \"" << kVendorName << "\" ] ;\n"
      << "  lv2:minorVersion 0 ;\n  lv2:microVersion 2 ;\n"
      << "  lv2:requiredFeature urid:map ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable, opts:options ;\n"
      << "  opts:supportedOption bufsz:maxBlockLength ;\n"
      << "  lv2:extensionData state:interface ;\n"
      << "  ui:ui " << uri(kLv2UiUri) << " ;\n"
      << "  lv2:port [\n    a lv2:InputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
      << "    atom:supports midi:MidiEvent ;\n    lv2:designation lv2:control ;\n"
      << "    lv2:index " << Lv2PortMidiIn << " ;\n    lv2:symbol \"midi_in\" ;\n"
      << "    lv2:name \"MIDI in\" ;\n    rsz:minimumSize " << kLv2SequenceBytes << " ;\n  ] , [\n"
      << "    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << Lv2PortLeft
      << " ;\n    lv2:symbol \"left\" ;\n    lv2:name \"Left\" ;\n  ] , [\n"
      << "    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << Lv2PortRight
      << " ;\n    lv2:symbol \"right\" ;\n    lv2:name \"Right\" ;\n  ]";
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
        << "    lv2:default " << number(parameterFieldAt(i, parameterDefault(i))) << " ;\n"
        << "    lv2:minimum " << number(low) << " ;\n"
        << "    lv2:maximum " << number(high) << " ;\n";
    const std::string unit = unitOf(row);
    if (!unit.empty()) out << "    units:unit " << unit << " ;\n";
    if (parameterIsStepped(i)) {
      const bool named = row.steps != StepsByNumber;
      out << "    lv2:portProperty lv2:integer" << (named ? ", lv2:enumeration" : "") << " ;\n";
      if (named) {
        // Every step is listed, by its name where it has one and by its number otherwise.
        for (int32_t v = int32_t(low); v <= int32_t(high); ++v) {
          std::string label(parameterStepName(i, v, bank));
          if (label.empty()) label = std::to_string(v);
          out << "    lv2:scalePoint [ rdfs:label " << quoted(label) << " ; rdf:value " << v
              << ".0 ] ;\n";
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
  out << uri(kLv2UiUri) << "\n  a ui:X11UI ;\n"
      << "  lv2:requiredFeature ui:parent, <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "  lv2:optionalFeature ui:resize, ui:touch, ui:noUserResize, ui:idleInterface ;\n"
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
        << "  rdfs:label " << quoted(fieldText(entry.patchName, sizeof entry.patchName)) << " ;\n"
        << "  lv2:port";
    bool first = true;
    for (int32_t i = 0; i < kParameterCount; ++i) {
      const float value = parameterFieldOf(*state, i);
      out << (first ? " [\n" : " , [\n") << "    lv2:symbol \"" << lv2Symbol(i)
          << "\" ;\n    pset:value " << number(value) << " ;\n  ]";
      first = false;
    }
    out << " ;\n  state:state [\n    " << uri(kLv2PatchKey) << " \""
        << base64(state, size_t(state->chunkSize)) << "\"^^xsd:base64Binary ;\n    "
        << uri(kLv2ProgramKey) << " \"" << p << "\"^^xsd:int ;\n  ] .\n\n";
  }
  return out.str();
}

bool write(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = folder + "/" + name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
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
  Instrument instrument({kAnyRate, kAnyBlock, kTextLength, kTextLength, kTextLength});
  if (instrument.engine.engineState == nullptr) {
    std::cerr << "lv2_turtle: the engine did not start\n";
    return 1;
  }
  const std::string folder = argv[1];
  const bool written = write(folder, "manifest.ttl", manifest()) &&
                       write(folder, "kestrune.ttl", plugin(instrument.engine.engineState->bank)) &&
                       write(folder, "presets.ttl", presets(instrument));
  return written ? 0 : 1;
}
