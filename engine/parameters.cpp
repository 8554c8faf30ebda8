// The 24 automatable parameters: each maps a normalised value 0..1 onto one field of the current
// patch and back, and formats the field for display. What a field regenerates is rebuildTables'.
#include <algorithm>
#include <atomic>
#include <bit>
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

// What a write of x stores in parameter index's field, as a float (exact for every value of a
// byte field). These expressions, in this order, decide what recorded automation produces.
float storedBy(int32_t index, float x) {
  switch (index) {
    case 0:
      return toField<int8_t>(x * 100.9f);
    case 1:
      return toField<int8_t>(x * 19.9f + 1.0f);
    case 2:
      return 10.0f * (x * x);
    case 3:
      return x * 5.9f;
    case 4:
      return 10.0f + float(truncToInt32(1490.0f * (x * x)));
    case 5:
      return 1000.0f + float(truncToInt32(9000.0f * (x * x)));
    case 6:
      return x * 19.9f + 0.1f;
    case 7:
      return x * x;
    case kWaveTypeParam:
      return toField<int8_t>(x * 10.0f);
    case kWindowParam:
      return toField<int8_t>(x * 100.9f);
    case kEnvelopeSetParam:
      // Confined to the bank, whatever the host sends: no entry outside it is ever read.
      return float(std::clamp(truncToInt32(x * 95.9f), 0, kLastEnvelopeSet));
    case 18:
    case 19:
    case kPitchStartParam:
    case kPitchAttackParam:
    case kPitchEndParam:
      return toField<int8_t>(x * 200.9f, -kCentredOffset);
    case 23:
      return toField<uint8_t>(x * 200.9f);
    default:  // the seven shape values
      return 20.0f * (x * x);
  }
}

// Parameter index's field of the patch, as a float.
float fieldOf(const PatchRecord& patch, int32_t index) {
  switch (index) {
    case 0:
      return controllerField(patch.modLevel);
    case 1:
      return patch.modTimes;
    case 2:
      return patch.modX;
    case 3:
      return patch.modY;
    case 4:
      return patch.hpfCutoff;
    case 5:
      return patch.lpfCutoff;
    case 6:
      return patch.chorusFreq;
    case 7:
      return patch.chorusDepth;
    case kWaveTypeParam:
      return patch.wave.type;
    case kWindowParam:
      return patch.window;
    case kEnvelopeSetParam:
      return patch.envSet;
    case 18:
      return controllerField(patch.envAttack);
    case 19:
      return patch.envSustain;
    case kPitchStartParam:
      return patch.pitchStart;
    case kPitchAttackParam:
      return patch.pitchAttack;
    case kPitchEndParam:
      return patch.pitchEnd;
    case 23:
      return patch.gain;
    default:  // the seven shape values
      return patch.wave.param[index - kFirstWaveParam];
  }
}

// The knob position of field value v of parameter index and, when text is given, its display
// text.
float curve(int32_t index, float v, char* text) {
  // Integer fields show with their sign; gain is unsigned.
  auto showInt = [text](int v) {
    if (text != nullptr) std::snprintf(text, kScratchTextBytes, "%d", v);
  };
  auto showFloat = [text](const char* format, float v) {
    if (text != nullptr) std::snprintf(text, kScratchTextBytes, format, double(v));
  };
  auto centred = [&showInt](float v) {
    showInt(int(v));
    return (v + float(kCentredOffset)) * 0.005f;
  };

  switch (index) {
    case 0:
      showInt(int(v));
      return v * 0.01f;
    case 1:
      showInt(int(v));
      return (v - 1.0f) * 0.05263158f;
    case 2:
      showFloat("%2.2f", v);
      return std::sqrt(v * 0.1f);
    case 3:
      showFloat("%2.2f", v);
      return v / 5.9f;  // linear, the exact inverse of the set mapping
    case 4:
      showInt(truncToInt32(v));
      return std::sqrt((v - 10.0f) * 0.00067114097f);
    case 5:
      showInt(truncToInt32(v));
      return std::sqrt((v - 1000.0f) * 0.00011111111f);
    case 6:
      showFloat("%2.2f", v);
      return (v - 0.1f) * 0.050251257f;
    case 7:
      showFloat("%1.2f", v);
      return std::sqrt(v);
    case kWaveTypeParam:
      showInt(int(v));
      return v * 0.1f;
    case kWindowParam:
      showInt(int(v));
      return v * 0.01f;
    case kEnvelopeSetParam:
      showInt(int(v));
      return v / float(kLastEnvelopeSet);
    case 18:
    case 19:
    case kPitchStartParam:
    case kPitchAttackParam:
    case kPitchEndParam:
      return centred(v);
    case 23:
      showInt(int(v));
      return v * 0.005f;
    default:  // the seven shape values
      showFloat("%2.2f", v);
      return std::sqrt(v * 0.05f);
  }
}

// The curves invert the set mappings only up to rounding: written back as it stands, a curve's
// value can store the field a step lower (an HPF of 40 Hz comes back as 39). As the set mappings
// never decrease, the nearest value that stores v again lies on one side, and for every value a
// write of 0..1 stores it is at most two ulps away. Where none does (a loaded patch may hold any
// float), the curve's value stays; writing it back then leaves the field alone.
constexpr int kMaxNudges = 4;

float ontoField(int32_t index, float v, float r) {
  if (!std::isfinite(r)) return r;
  const float first = storedBy(index, r);
  if (std::bit_cast<uint32_t>(first) == std::bit_cast<uint32_t>(v)) return r;
  if (!(first < v) && !(first > v)) return r;  // the other zero, or no number
  const bool up = first < v;
  float x = r;
  for (int n = 0; n < kMaxNudges; ++n) {
    x = std::nextafter(
        x, up ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    const float stored = storedBy(index, x);
    if (std::bit_cast<uint32_t>(stored) == std::bit_cast<uint32_t>(v)) return x;
    if (up ? stored > v : stored < v) break;
  }
  return r;
}

// Reads parameter index (0..23) of the patch back as a normalised value and, when text is given,
// writes its display text.
float readBack(const PatchRecord& patch, int32_t index, char* text) {
  const float v = fieldOf(patch, index);  // read once: a controller may write it meanwhile
  return ontoField(index, v, curve(index, v, text));
}

}  // namespace

void SynthEngine::setParameter(int32_t index, float x) {
  EngineState* state = engineState;
  if (state == nullptr || uint32_t(index) >= uint32_t(kParameterCount)) return;
  PatchRecord& patch = state->patch;
  // Hosts write back what they read (automation in read mode, generic editors, restoring a
  // project). That must change nothing, even for a field no write stores exactly or an envelope
  // set that differs from its bank entry.
  if (x == readBack(patch, index, nullptr)) return;
  const float v = storedBy(index, x);

  switch (index) {
    case 0:
      patch.modLevel = int8_t(v);
      rebuildTables(RebuildModWave);
      break;
    case 1:
      patch.modTimes = int8_t(v);
      rebuildTables(RebuildModWave);
      break;
    case 2:
      patch.modX = v;
      rebuildTables(RebuildModWave);
      break;
    case 3:
      patch.modY = v;
      rebuildTables(RebuildModWave);
      break;
    case 4:
      patch.hpfCutoff = v;
      rebuildTables(RebuildFilters);
      break;
    case 5:
      patch.lpfCutoff = v;
      rebuildTables(RebuildFilters);
      break;
    case 6:
      patch.chorusFreq = v;
      rebuildTables(RebuildChorus);
      break;
    case 7:
      patch.chorusDepth = v;
      rebuildTables(RebuildChorus);
      break;
    case kWaveTypeParam:
      patch.wave.type = int8_t(v);
      rebuildTables(RebuildMainWave);
      showWaveType(patch.wave.type);
      state->extraControls[kWaveViewControl].redraw = true;
      break;
    case kWindowParam:
      patch.window = int8_t(v);
      rebuildTables(RebuildMainWave);
      state->extraControls[kWaveViewControl].redraw = true;
      break;
    case kEnvelopeSetParam: {
      const int set = int(v);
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
      patch.envAttack = int8_t(v);
      break;
    case 19:
      patch.envSustain = int8_t(v);
      break;
    case kPitchStartParam:
      patch.pitchStart = int8_t(v);
      break;
    case kPitchAttackParam:
      patch.pitchAttack = int8_t(v);
      break;
    case kPitchEndParam:
      patch.pitchEnd = int8_t(v);
      break;
    case 23:
      patch.gain = uint8_t(v);
      break;
    default:  // the seven shape values
      patch.wave.param[index - kFirstWaveParam] = v;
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
