// The 24 automatable parameters: each maps a normalised value 0..1 onto one field of the current
// patch and back, and formats the field for display. What a field regenerates is rebuildTables'.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/numeric.h"
#include "engine/synth_engine.h"

namespace {

constexpr int kWaveTypeParam = 8;
constexpr int kWindowParam = 9;
constexpr int kFirstWaveParam = 10;
constexpr int kEnvelopeSetParam = 17;
constexpr int kPitchStartParam = 20;
constexpr int kPitchAttackParam = 21;
constexpr int kPitchEndParam = 22;
constexpr int kEnvelopeHeaderControl = 4;  // extraControls: the envelope group header
constexpr int kWaveViewControl = 7;        // extraControls: the wave display
constexpr int kLastEnvelopeSet = kProgramCount - 1;
constexpr int kCentredOffset = 100;  // the five envelope amounts run -100..100

// Truncates like a cast for every value 0..1 produces, but pins the field at its nearest end for
// what a faulty host can send (out of range, infinite, not a number) instead of wrapping round.
template <typename Field>
Field toField(float scaled, int32_t offset = 0) {
  const int64_t v = int64_t(truncToInt32(scaled)) + offset;
  return Field(
      std::clamp<int64_t>(v, std::numeric_limits<Field>::min(), std::numeric_limits<Field>::max()));
}

// A field MIDI controllers write on the audio thread (modulation level, attack), read by a host
// or the editor that does not keep the audio thread out: read whole, as the writer writes it.
int8_t controllerField(const int8_t& field) {
  return std::atomic_ref<int8_t>(const_cast<int8_t&>(field)).load(std::memory_order_relaxed);
}

// Reads parameter index (0..23) of the patch back as a normalised value and, when text is given,
// writes its display text.
float readBack(const PatchRecord& patch, int32_t index, char* text) {
  // Integer fields show with their sign; gain is unsigned.
  auto showInt = [text](int v) {
    if (text != nullptr) std::snprintf(text, kScratchTextBytes, "%d", v);
  };
  auto showFloat = [text](const char* format, float v) {
    if (text != nullptr) std::snprintf(text, kScratchTextBytes, format, double(v));
  };
  auto centred = [&showInt](int8_t v) {
    showInt(v);
    return float(v + kCentredOffset) * 0.005f;
  };

  switch (index) {
    case 0: {
      const int8_t modLevel = controllerField(patch.modLevel);
      showInt(modLevel);
      return float(modLevel) * 0.01f;
    }
    case 1:
      showInt(patch.modTimes);
      return float(patch.modTimes - 1) * 0.05263158f;
    case 2:
      showFloat("%2.2f", patch.modX);
      return std::sqrt(patch.modX * 0.1f);
    case 3:
      showFloat("%2.2f", patch.modY);
      return patch.modY / 5.9f;  // linear, the exact inverse of the set mapping
    case 4:
      showInt(truncToInt32(patch.hpfCutoff));
      return std::sqrt((patch.hpfCutoff - 10.0f) * 0.00067114097f);
    case 5:
      showInt(truncToInt32(patch.lpfCutoff));
      return std::sqrt((patch.lpfCutoff - 1000.0f) * 0.00011111111f);
    case 6:
      showFloat("%2.2f", patch.chorusFreq);
      return (patch.chorusFreq - 0.1f) * 0.050251257f;
    case 7:
      showFloat("%1.2f", patch.chorusDepth);
      return std::sqrt(patch.chorusDepth);
    case kWaveTypeParam:
      showInt(patch.wave.type);
      return float(patch.wave.type) * 0.1f;
    case kWindowParam:
      showInt(patch.window);
      return float(patch.window) * 0.01f;
    case kEnvelopeSetParam:
      showInt(patch.envSet);
      return float(patch.envSet) / float(kLastEnvelopeSet);
    case 18:
      return centred(controllerField(patch.envAttack));
    case 19:
      return centred(patch.envSustain);
    case kPitchStartParam:
      return centred(patch.pitchStart);
    case kPitchAttackParam:
      return centred(patch.pitchAttack);
    case kPitchEndParam:
      return centred(patch.pitchEnd);
    case 23:
      showInt(patch.gain);
      return float(patch.gain) * 0.005f;
    default: {  // the seven shape values
      const float v = patch.wave.param[index - kFirstWaveParam];
      showFloat("%2.2f", v);
      return std::sqrt(v * 0.05f);
    }
  }
}

}  // namespace

void SynthEngine::setParameter(int32_t index, float x) {
  EngineState* state = engineState;
  if (state == nullptr || uint32_t(index) >= uint32_t(kParameterCount)) return;
  PatchRecord& patch = state->patch;

  switch (index) {
    case 0:
      patch.modLevel = toField<int8_t>(x * 100.9f);
      rebuildTables(RebuildModWave);
      break;
    case 1:
      patch.modTimes = toField<int8_t>(x * 19.9f + 1.0f);
      rebuildTables(RebuildModWave);
      break;
    case 2:
      patch.modX = 10.0f * (x * x);
      rebuildTables(RebuildModWave);
      break;
    case 3:
      patch.modY = x * 5.9f;
      rebuildTables(RebuildModWave);
      break;
    case 4:
      patch.hpfCutoff = 10.0f + float(truncToInt32(1490.0f * (x * x)));
      rebuildTables(RebuildFilters);
      break;
    case 5:
      patch.lpfCutoff = 1000.0f + float(truncToInt32(9000.0f * (x * x)));
      rebuildTables(RebuildFilters);
      break;
    case 6:
      patch.chorusFreq = x * 19.9f + 0.1f;
      rebuildTables(RebuildChorus);
      break;
    case 7:
      patch.chorusDepth = x * x;
      rebuildTables(RebuildChorus);
      break;
    case kWaveTypeParam:
      patch.wave.type = toField<int8_t>(x * 10.0f);
      rebuildTables(RebuildMainWave);
      showWaveType(patch.wave.type);
      state->extraControls[kWaveViewControl].redraw = true;
      break;
    case kWindowParam:
      patch.window = toField<int8_t>(x * 100.9f);
      rebuildTables(RebuildMainWave);
      state->extraControls[kWaveViewControl].redraw = true;
      break;
    case kEnvelopeSetParam: {
      // Confined to the bank, whatever the host sends: no entry outside it is ever read.
      const int set = std::clamp(truncToInt32(x * 95.9f), 0, kLastEnvelopeSet);
      patch.envSet = int8_t(set);
      std::memcpy(reinterpret_cast<char*>(&patch) + kEnvelopeSetOffset,
                  reinterpret_cast<const char*>(&state->bank[set]) + kEnvelopeSetOffset,
                  kEnvelopeSetBytes);
      // The new pitch envelope re-seeds the three pitch values, so their knobs move too.
      rebuildTables(RebuildEnvelope);
      state->extraControls[kEnvelopeHeaderControl].redraw = true;
      state->paramControls[kPitchStartParam].redraw = true;
      state->paramControls[kPitchAttackParam].redraw = true;
      state->paramControls[kPitchEndParam].redraw = true;
      break;
    }
    // Note handling and rendering read the remaining fields directly: nothing to rebuild.
    case 18:
      patch.envAttack = toField<int8_t>(x * 200.9f, -kCentredOffset);
      break;
    case 19:
      patch.envSustain = toField<int8_t>(x * 200.9f, -kCentredOffset);
      break;
    case kPitchStartParam:
      patch.pitchStart = toField<int8_t>(x * 200.9f, -kCentredOffset);
      break;
    case kPitchAttackParam:
      patch.pitchAttack = toField<int8_t>(x * 200.9f, -kCentredOffset);
      break;
    case kPitchEndParam:
      patch.pitchEnd = toField<int8_t>(x * 200.9f, -kCentredOffset);
      break;
    case 23:
      patch.gain = toField<uint8_t>(x * 200.9f);
      break;
    default:  // the seven shape values
      patch.wave.param[index - kFirstWaveParam] = 20.0f * (x * x);
      rebuildTables(RebuildMainWave);
      state->extraControls[kWaveViewControl].redraw = true;
      break;
  }
}

float SynthEngine::getParameter(int32_t index, char* text) const {
  if (text != nullptr) text[0] = '\0';
  const EngineState* state = engineState;
  if (state == nullptr || uint32_t(index) >= uint32_t(kParameterCount)) return 0.0f;
  const float value = readBack(state->patch, index, text);
  // A loaded patch may hold a field below its range, whose root is no number, or a field that is
  // none itself, or infinite (from a host that sent infinity); the host is answered 0 for no
  // number and the nearer end for an infinity, never a value it cannot use.
  if (std::isnan(value)) return 0.0f;
  if (std::isinf(value)) return value > 0.0f ? 1.0f : 0.0f;
  return value;
}
