// The process-wide texts the host reads: effect name, vendor, product, then the name and unit
// label of each of the 24 parameters, taken from the parameter table.
#include <array>

#include "engine/parameters.h"
#include "engine/synth_engine.h"

namespace {

constexpr std::array<const char*, kHostStringCount> hostStringTable() {
  std::array<const char*, kHostStringCount> table{};
  table[HostEffectName] = kEffectName;
  table[HostVendor] = kVendorName;
  table[HostProduct] = kProductName;
  for (int i = 0; i < kParameterCount; ++i) {
    table[HostFirstParameterName + kHostStringsPerParameter * i] = kParameters[i].name;
    table[HostFirstParameterLabel + kHostStringsPerParameter * i] = kParameters[i].label;
  }
  return table;
}

constexpr std::array<const char*, kHostStringCount> kHostStringTable = hostStringTable();

}  // namespace

const char* const* const kHostStrings = kHostStringTable.data();

// Wave-type names follow the effect name, vendor and product in one table, so that type t takes
// entry t + 2 and type 0 shows the product name.
const char* const kWaveTypeTexts[kWaveTypeTextCount] = {
    kEffectName, kVendorName, kProductName, "Sin", "Rect", "Rect2", "Sin-N", "Sin-X",
};
