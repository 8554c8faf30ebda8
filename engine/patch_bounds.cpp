// The ranges a loaded record is confined to, and the loudest sample they allow. The voices' and
// effects' own guards (saturating times, wrapped read positions, filter cutoffs kept below the
// Nyquist frequency) take care of the fields left whole here.
#include "engine/patch_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/biquad.h"
#include "engine/chorus.h"
#include "engine/parameters.h"
#include "engine/shaper.h"
#include "engine/synth_engine.h"
#include "engine/voice_arithmetic.h"
#include "engine/wave_builder.h"

namespace {

// Percent. A volume level scales the voice itself: past full level a record would play louder
// than any program or knob. The other envelopes' levels only move the pitch and the read
// position, and keep their whole range.
constexpr int8_t kVolumeLevelLimit = 100;
constexpr float kPercent = 0.01f;
// The recipe's mix only decides a cycle's sign (the table is normalised after), but a huge one
// overflows the sum and silences the wave.
constexpr float kMixLimit = 1.0f;
constexpr int kLoudestVelocity = 127;
// The channel records' pan raises one side to at most 62 times its right step of 1/61.76
// (controller 10 at 62); channel volume and expression reach at most 1.
constexpr float kPanGainCeiling = 1.0038097f;
constexpr float kDriveAsBuilt = 1.0f;  // the shaper's drive, which no patch changes

// Latin-1 as the editor shows and types it: no control characters.
bool shownAsText(unsigned char c) {
  return (c >= 0x20 && c < 0x7F) || c >= 0xA0;
}

// The text up to its terminator (or the field's end) with each byte no editor or host can show
// replaced; the bytes after the terminator are never shown and stay.
template <size_t N>
void confineText(char (&text)[N]) {
  for (char& c : text) {
    if (c == '\0') break;
    if (!shownAsText(static_cast<unsigned char>(c))) c = '?';
  }
}

}  // namespace

void confinePatch(PatchRecord& patch) {
  confineParameterFields(patch);
  for (int8_t& level : patch.volumeEnv.level)
    level = std::clamp(level, int8_t(-kVolumeLevelLimit), kVolumeLevelLimit);
  float& mix = patch.wave.mix;
  mix = std::isnan(mix) ? kBuiltinBank[0].wave.mix : std::clamp(mix, -kMixLimit, kMixLimit);
  confineText(patch.patchName);
  confineText(patch.envName);
}

float loudestSample(float rate) {
  if (!(rate <= kGainCeilingRate)) return std::numeric_limits<float>::infinity();
  // Sixteen voices at the tables' peak, at full level, velocity, gain and channel volume.
  const float gain = parameterHeldRange(ParamGain).highest;
  const float voice = kWavePeak * (float(kVolumeLevelLimit) * kPercent) *
                      (float(kLoudestVelocity) * gain * kVelocityGainScale);
  // A chorus of wet level w feeding back w gives at most (1 - w) of its input dry and w of a
  // line that holds at most 1 / (1 - w) of it.
  const float wet = parameterHeldRange(ParamChorusDepth).highest * kChorusWetPerDepth;
  const float chorus = std::fabs(1.0f - wet) + wet / (1.0f - wet);
  const float bus =
      float(kVoiceSlots) * voice * kHighPassGainCeiling * chorus * kLowPassGainCeiling;
  float table[kShaperLength];
  buildShaperTable(table, kShaperLength);
  return ShaperRun(table, kShaperLength, kDriveAsBuilt).step(bus) * kPanGainCeiling;
}
