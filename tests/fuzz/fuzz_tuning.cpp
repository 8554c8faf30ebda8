// The Scala readers on any text: the input up to its first zero byte is a scale, the rest a
// keyboard mapping (the standard one when there is none). A file is refused with a reason or
// read; a tuning read from both gives every key a frequency that is finite, positive or 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/tuning.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view scl = input.substr(0, split);
  Scale scale{};
  TuningFault fault{};
  const bool scaleRead = parseScale(scl, scale, fault);
  FUZZ_CHECK(scaleRead || fault.reason != nullptr);
  KeyboardMapping mapping = standardMapping();
  if (split != std::string_view::npos) {
    TuningFault mappingFault{};
    const bool mappingRead = parseKeyboardMapping(input.substr(split + 1), mapping, mappingFault);
    FUZZ_CHECK(mappingRead || mappingFault.reason != nullptr);
    if (!mappingRead) return 0;
  }
  if (!scaleRead) return 0;
  FUZZ_CHECK(scale.degreeCount >= 1 && scale.degreeCount <= kMostScaleDegrees);
  KeyFrequencies keys{};
  if (!keyFrequencies(scale, mapping, keys, fault)) return 0;
  for (const double hz : keys.hz)
    FUZZ_CHECK(std::isfinite(hz) && hz >= 0.0);
  return 0;
}
