// The 24 automatable parameters: each maps a normalised value 0..1 onto one field of the current
// patch and back, and formats the field for display, by its row of the parameter table. What a
// field regenerates is rebuildTables'.
#include "engine/parameters.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/numeric.h"
#include "engine/synth_engine.h"

namespace {

constexpr int kLastEnvelopeSet = kProgramCount - 1;

// Truncates like a cast for every value 0..1 produces, but pins the field at its nearest end for
// what a faulty host can send (out of range, infinite, not a number) instead of wrapping round.
template <typename Field>
Field toField(float scaled, int32_t offset) {
  const int64_t v = int64_t(truncToInt32(scaled)) + offset;
  return Field(
      std::clamp<int64_t>(v, std::numeric_limits<Field>::min(), std::numeric_limits<Field>::max()));
}

// A field MIDI controllers write on the audio thread (modulation level, attack), read by a host
// or the editor that does not keep the audio thread out: read whole, as the writer writes it.
int8_t controllerField(const int8_t& field) {
  return std::atomic_ref<int8_t>(const_cast<int8_t&>(field)).load(std::memory_order_relaxed);
}

// What a write of x stores in the row's field, as a float (exact for every value of a byte
// field). These expressions, in this order, decide what recorded automation produces.
float storedBy(const ParameterInfo& row, float x) {
  switch (row.set) {
    case SetTruncated:
      if (row.type == FieldUnsigned8) return toField<uint8_t>(x * row.scale + row.bias, row.offset);
      return toField<int8_t>(x * row.scale + row.bias, row.offset);
    case SetLinear:
      return row.bias != 0.0f ? x * row.scale + row.bias : x * row.scale;
    case SetSquared:
      return row.scale * (x * x);
    case SetSquaredSteps:
      return row.bias + float(truncToInt32(row.scale * (x * x)));
    case SetEnvelopeSet:
      // Confined to the bank, whatever the host sends: no entry outside it is ever read.
      return float(std::clamp(truncToInt32(x * row.scale), 0, kLastEnvelopeSet));
  }
  return 0.0f;
}

const unsigned char* fieldAddress(const PatchRecord& patch, const ParameterInfo& row) {
  return reinterpret_cast<const unsigned char*>(&patch) + row.field;
}

// The row's field of the patch, as a float.
float fieldOf(const PatchRecord& patch, const ParameterInfo& row) {
  const unsigned char* at = fieldAddress(patch, row);
  switch (row.type) {
    case FieldSigned8: {
      const auto& field = *reinterpret_cast<const int8_t*>(at);
      return row.byController ? controllerField(field) : field;
    }
    case FieldUnsigned8:
      return *at;
    case FieldFloat: {
      float v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
  }
  return 0.0f;
}

void storeField(PatchRecord& patch, const ParameterInfo& row, float v) {
  unsigned char* at = const_cast<unsigned char*>(fieldAddress(patch, row));
  switch (row.type) {
    case FieldSigned8:
      *reinterpret_cast<int8_t*>(at) = int8_t(v);
      break;
    case FieldUnsigned8:
      *at = uint8_t(v);
      break;
    case FieldFloat:
      std::memcpy(at, &v, sizeof v);
      break;
  }
}

// The knob position of the row's field value v.
float position(const ParameterInfo& row, float v) {
  switch (row.read) {
    case ReadLinear:
      return (v - row.base) * row.factor;
    case ReadRoot:
      return std::sqrt((v - row.base) * row.factor);
    case ReadDivided:
      return v / row.factor;
  }
  return 0.0f;
}

// The same and, when text is given, the display text of v.
float curve(const ParameterInfo& row, float v, char* text) {
  if (text != nullptr) {
    // Integer fields show with their sign; gain is unsigned.
    if (std::strcmp(row.format, "%d") == 0) {
      std::snprintf(text, kScratchTextBytes, "%d", truncToInt32(v));
    } else {
      std::snprintf(text, kScratchTextBytes, row.format, double(v));
    }
  }
  return position(row, v);
}

// The curves invert the set mappings only up to rounding: written back as it stands, a curve's
// value can store the field a step lower (an HPF of 40 Hz comes back as 39). As the set mappings
// never decrease, the nearest value that stores v again lies on one side, and for every value a
// write of 0..1 stores it is at most two ulps away. Where none does (a loaded patch may hold any
// float), the curve's value stays; writing it back then leaves the field alone.
constexpr int kMaxNudges = 4;

float ontoField(const ParameterInfo& row, float v, float r) {
  if (!std::isfinite(r)) return r;
  const float first = storedBy(row, r);
  if (std::bit_cast<uint32_t>(first) == std::bit_cast<uint32_t>(v)) return r;
  if (!(first < v) && !(first > v)) return r;  // the other zero, or no number
  const bool up = first < v;
  float x = r;
  for (int n = 0; n < kMaxNudges; ++n) {
    x = std::nextafter(
        x, up ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    const float stored = storedBy(row, x);
    if (std::bit_cast<uint32_t>(stored) == std::bit_cast<uint32_t>(v)) return x;
    if (up ? stored > v : stored < v) break;
  }
  return r;
}

// Reads the row's field of the patch back as a normalised value and, when text is given, writes
// its display text.
float readBack(const PatchRecord& patch, const ParameterInfo& row, char* text) {
  const float v = fieldOf(patch, row);  // read once: a controller may write it meanwhile
  return ontoField(row, v, curve(row, v, text));
}

// The same without the text.
float readBack(const PatchRecord& patch, const ParameterInfo& row) {
  const float v = fieldOf(patch, row);
  return ontoField(row, v, position(row, v));
}

// A read-back as the host is answered: 0 for no number, the nearer end for an infinity. A loaded
// patch may hold a field below its range, whose root is no number, or a field that is none
// itself, or infinite (from a host that sent infinity).
float answered(float value) {
  if (std::isnan(value)) return 0.0f;
  if (std::isinf(value)) return value > 0.0f ? 1.0f : 0.0f;
  return value;
}

// Program 0 as the plug-in starts, its pitch values seeded: where each parameter's default lies.
PatchRecord startingPatch() {
  PatchRecord start = kBuiltinBank[0];
  seedPitchValues(start);
  return start;
}

}  // namespace

float parameterFieldAt(int32_t index, float x) {
  if (uint32_t(index) >= uint32_t(kParameterCount)) return 0.0f;
  return storedBy(kParameters[index], x);
}

float parameterDefault(int32_t index) {
  if (uint32_t(index) >= uint32_t(kParameterCount)) return 0.0f;
  return answered(readBack(startingPatch(), kParameters[index]));
}

float parameterFieldOf(const PatchRecord& patch, int32_t index) {
  if (uint32_t(index) >= uint32_t(kParameterCount)) return 0.0f;
  return fieldOf(patch, kParameters[index]);
}

namespace {

// Worked out as the library loads, from tables that are constants by then, so that a change on
// the audio thread reads them without a guard.
const std::array<FieldRange, kParameterCount> kHeldRanges = [] {
  std::array<FieldRange, kParameterCount> all{};
  for (int32_t i = 0; i < kParameterCount; ++i) {
    const float low = storedBy(kParameters[i], 0.0f);
    const float high = storedBy(kParameters[i], 1.0f);
    all[size_t(i)] = {std::min(low, high), std::max(low, high)};
  }
  for (const PatchRecord& entry : kBuiltinBank) {
    PatchRecord program = entry;
    seedPitchValues(program);
    for (int32_t i = 0; i < kParameterCount; ++i) {
      const float v = fieldOf(program, kParameters[i]);
      FieldRange& range = all[size_t(i)];
      range.lowest = std::min(range.lowest, v);
      range.highest = std::max(range.highest, v);
    }
  }
  return all;
}();

}  // namespace

FieldRange parameterHeldRange(int32_t index) {
  if (uint32_t(index) >= uint32_t(kParameterCount)) return {0.0f, 0.0f};
  return kHeldRanges[size_t(index)];
}

float parameterConfined(int32_t index, float v) {
  if (uint32_t(index) >= uint32_t(kParameterCount)) return v;
  if (std::isnan(v)) return fieldOf(startingPatch(), kParameters[index]);
  const FieldRange range = parameterHeldRange(index);
  if (v < range.lowest) return range.lowest;
  if (v > range.highest) return range.highest;
  return v;
}

void confineParameterFields(PatchRecord& patch) {
  for (int32_t i = 0; i < kParameterCount; ++i) {
    const float v = fieldOf(patch, kParameters[i]);
    const float confined = parameterConfined(i, v);
    if (std::bit_cast<uint32_t>(confined) != std::bit_cast<uint32_t>(v)) {
      storeField(patch, kParameters[i], confined);
    }
  }
}

void parameterDistinctName(int32_t index, char* text, size_t capacity) {
  if (capacity == 0) return;
  text[0] = '\0';
  if (index < 0 || index >= kParameterCount) return;
  const ParameterInfo& row = kParameters[index];
  const bool shared =
      std::any_of(std::begin(kParameters), std::end(kParameters), [&](const ParameterInfo& other) {
        return &other != &row && std::strcmp(other.name, row.name) == 0;
      });
  if (!shared) {
    std::snprintf(text, capacity, "%s", row.name);
    return;
  }
  const std::string_view group = kParameterGroupNames[row.group];
  const std::string_view word = group.substr(0, group.find(' '));
  std::snprintf(text, capacity, "%.*s %s", int(word.size()), word.data(), row.name);
}

bool parameterIsStepped(int32_t index) {
  return uint32_t(index) < uint32_t(kParameterCount) && kParameters[index].type != FieldFloat;
}

std::string_view parameterStepName(int32_t index, int32_t v,
                                   const PatchRecord (&bank)[kProgramCount]) {
  if (uint32_t(index) >= uint32_t(kParameterCount)) return {};
  switch (kParameters[index].steps) {
    case StepsWaveTypes:
      if (v >= WaveSin && v <= WaveSinX) return kWaveTypeTexts[v + 2];
      return {};
    case StepsEnvelopeSets: {
      if (v < 0 || v >= kProgramCount) return {};
      const char* name = bank[v].envName;
      return {name, strnlen(name, sizeof bank[v].envName)};
    }
    case StepsByNumber:
      break;
  }
  return {};
}

float parameterPositionOf(int32_t index, float v) {
  if (uint32_t(index) >= uint32_t(kParameterCount)) return 0.0f;
  const ParameterInfo& row = kParameters[index];
  return std::clamp(answered(ontoField(row, v, position(row, v))), 0.0f, 1.0f);
}

void parameterFieldText(int32_t index, float v, char* text) {
  text[0] = '\0';
  if (uint32_t(index) >= uint32_t(kParameterCount)) return;
  curve(kParameters[index], v, text);
}

void SynthEngine::setParameter(int32_t index, float x) {
  EngineState* state = engineState;
  if (state == nullptr || uint32_t(index) >= uint32_t(kParameterCount)) return;
  PatchRecord& patch = state->patch;
  const ParameterInfo& row = kParameters[index];
  // Hosts write back what they read (automation in read mode, generic editors, restoring a
  // project). That must change nothing, even for a field no write stores exactly or an envelope
  // set that differs from its bank entry.
  if (x == readBack(patch, row)) return;
  // Confined as a loaded record is: a host may send a value beyond 0..1, which the mappings
  // would carry past every knob and program (a chorus depth of 4 feeds its loop back at full
  // gain).
  const float v = parameterConfined(index, storedBy(row, x));
  storeField(patch, row, v);
  if (row.set == SetEnvelopeSet) {
    std::memcpy(reinterpret_cast<char*>(&patch) + kEnvelopeSetOffset,
                reinterpret_cast<const char*>(&state->bank[int(v)]) + kEnvelopeSetOffset,
                kEnvelopeSetBytes);
  }
  // Note handling and rendering read the fields without a group directly.
  if (row.rebuild != 0) rebuildTables(row.rebuild);
  if (index == ParamWaveType) showWaveType(patch.wave.type);
  markWritten(index);
}

float SynthEngine::getParameter(int32_t index, char* text) const {
  if (text != nullptr) text[0] = '\0';
  const EngineState* state = engineState;
  if (state == nullptr || uint32_t(index) >= uint32_t(kParameterCount)) return 0.0f;
  return answered(readBack(state->patch, kParameters[index], text));
}

float SynthEngine::parameterValue(int32_t index) const {
  const EngineState* state = engineState;
  if (state == nullptr || uint32_t(index) >= uint32_t(kParameterCount)) return 0.0f;
  return answered(readBack(state->patch, kParameters[index]));
}
