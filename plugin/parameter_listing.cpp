// The parameter listing in the units of the fields, as every format whose values are the fields'
// own hands it to its host: the range, the stepping, the unit, and the texts both ways.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/parameters.h"
#include "plugin/bounded_text.h"
#include "plugin/instrument.h"

namespace {

// The guard in front of direct reads of kParameters: a negative index and kParameterCount itself
// are both refused.
bool isParameter(int32_t index) {
  return index >= 0 && index < kParameterCount;
}

}  // namespace

std::string_view Instrument::parameterUnit(int32_t index) {
  if (!isParameter(index)) return {};
  std::string_view label = kParameters[index].label;
  // The label "[Hz]" gives "Hz" and "[]" gives an empty unit; a label without both brackets is
  // passed on whole.
  if (label.size() >= 2 && label.front() == '[' && label.back() == ']')
    label = label.substr(1, label.size() - 2);
  return label;
}

// The bounds are the field read at normalised 0 and 1. hostField and shownField clamp between
// them, so a field must not fall as its normalised value rises.
double Instrument::parameterLowest(int32_t index) {
  return isParameter(index) ? parameterFieldAt(index, 0.0f) : 0.0;
}

double Instrument::parameterHighest(int32_t index) {
  return isParameter(index) ? parameterFieldAt(index, 1.0f) : 0.0;
}

bool Instrument::parameterNamesSteps(int32_t index) {
  return isParameter(index) && kParameters[index].steps != StepsByNumber;
}

bool Instrument::hostField(int32_t index, double value, double& field) {
  // NaN has to be turned away here, since std::clamp would let it through. On refusal field keeps
  // its old value, whereas a finite value out of range is accepted and clamped.
  if (!isParameter(index) || !std::isfinite(value)) return false;
  field = std::clamp(value, parameterLowest(index), parameterHighest(index));
  if (parameterIsStepped(index)) field = nearestStep(field);
  return true;
}

double Instrument::shownField(int32_t index, float normalised) {
  return std::clamp(double(parameterFieldAt(index, normalised)), parameterLowest(index),
                    parameterHighest(index));
}

bool Instrument::fieldText(int32_t index, double value, char* text, size_t capacity) const {
  double v = 0.0;
  if (text == nullptr || capacity == 0 || !hostField(index, value, v)) return false;
  // The names depend on the engine's bank, so without engine state, or for a step with no name,
  // the text falls through to the number and unit.
  if (parameterNamesSteps(index) && desk_.engineState != nullptr) {
    const std::string_view step = parameterStepName(index, int32_t(v), desk_.engineState->bank);
    if (!step.empty()) {
      // One byte is kept for the terminator: with capacity 4, "Triangle" is cut to "Tri".
      const size_t length = std::min<size_t>(step.size(), capacity - 1);
      std::memcpy(text, step.data(), length);
      text[length] = '\0';
      return true;
    }
  }
  char shown[kScratchTextBytes];
  parameterFieldText(index, float(v), shown);
  const std::string_view unit = parameterUnit(index);
  char whole[kScratchTextBytes + 8];
  if (unit.empty()) {
    std::snprintf(whole, sizeof whole, "%s", shown);
  } else {
    // The unit needs its length given: a view cut from "[Hz]" is followed by the bracket, not by a
    // terminator.
    std::snprintf(whole, sizeof whole, "%s %.*s", shown, int(unit.size()), unit.data());
  }
  copyBounded(text, whole, capacity - 1);
  return true;
}

bool Instrument::fieldOfText(int32_t index, const char* text, double& value) const {
  if (text == nullptr || !isParameter(index)) return false;
  // A step's name, where the steps have names.
  if (parameterNamesSteps(index) && desk_.engineState != nullptr) {
    const auto lowest = int32_t(parameterLowest(index));
    const auto highest = int32_t(parameterHighest(index));
    for (int32_t step = lowest; step <= highest; ++step) {
      const std::string_view name = parameterStepName(index, step, desk_.engineState->bank);
      // The match is exact, case included, and the lowest step wins if two share a name.
      if (!name.empty() && name == text) {
        value = step;
        return true;
      }
    }
  }
  // Else a number, with or without its unit.
  double number = 0.0;
  // The number passes through hostField, so one beyond the range is taken as the nearest end, and
  // the "inf" or "nan" that strtod accepts is refused.
  return numberOfText(text, parameterUnit(index), number) && hostField(index, number, value);
}

bool Instrument::numberOfText(const char* text, std::string_view unit, double& number) {
  char* end = nullptr;
  number = std::strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ')
    ++end;
  // For "440 Hz" strtod stops at the space, the loop skips it, and "Hz" must then equal the unit
  // to its last character; "440 Hzz" fails.
  return *end == '\0' || unit == end;
}
