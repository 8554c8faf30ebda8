// The 24 automatable parameters, each declared once: its name and unit, the group it belongs to,
// the patch field it writes, how a normalised value maps onto that field and back, how the field
// is shown, and what a change rebuilds, marks and moves along. The host strings, the engine's
// writes and read-backs, the editor's knobs and every plug-in format's parameter list read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/control_node.h"
#include "engine/engine_state.h"

enum ParameterIndex : int32_t {
  ParamModLevel,
  ParamModTimes,
  ParamModX,
  ParamModY,
  ParamHighPass,
  ParamLowPass,
  ParamChorusFreq,
  ParamChorusDepth,
  ParamWaveType,
  ParamWindow,
  ParamShape1,
  ParamShape2,
  ParamShape3,
  ParamShape4,
  ParamShape5,
  ParamShape6,
  ParamShape7,
  ParamEnvelopeSet,
  ParamEnvAttack,
  ParamEnvSustain,
  ParamPitchStart,
  ParamPitchAttack,
  ParamPitchEnd,
  ParamGain,
};
static_assert(ParamGain + 1 == kParameterCount, "one index per parameter");

// The editor's groups, which formats that file parameters by module show as their path.
enum ParameterGroup : uint8_t {
  GroupModulation,
  GroupFilter,
  GroupChorus,
  GroupWaveForm,
  GroupEnvelope,
  GroupPitch,
  GroupGain,
};
constexpr int kParameterGroupCount = GroupGain + 1;
constexpr const char* kParameterGroupNames[kParameterGroupCount] = {
    "Modulation", "Filter", "Chorus", "Wave form", "Envelope", "Pitch", "Gain",
};

enum FieldType : uint8_t { FieldSigned8, FieldUnsigned8, FieldFloat };

// How a normalised x becomes the field's value v, in single precision, in the order written.
enum SetMapping : uint8_t {
  SetTruncated,     // v = int(x * scale + bias) + offset, pinned to the field's type
  SetLinear,        // v = x * scale, then + bias when there is one
  SetSquared,       // v = scale * (x * x)
  SetSquaredSteps,  // v = bias + float(int(scale * (x * x)))
  SetEnvelopeSet,   // v = int(x * scale), confined to the bank; the set is copied in
};

// How the field's value v reads back as a knob position.
enum ReadMapping : uint8_t {
  ReadLinear,   // (v - base) * factor
  ReadRoot,     // sqrt((v - base) * factor)
  ReadDivided,  // v / factor
};

// What a stepped parameter's steps are called.
enum StepNames : uint8_t { StepsByNumber, StepsWaveTypes, StepsEnvelopeSets };

struct ParameterInfo {
  const char* name;
  const char* label;  // the unit as the host shows it; empty for none
  ParameterGroup group;
  size_t field;  // offset in PatchRecord
  FieldType type;
  bool byController;  // a MIDI controller writes it on the audio thread too
  SetMapping set;
  float scale, bias;
  int32_t offset;
  ReadMapping read;
  float base, factor;
  const char* format;  // "%d" shows the value truncated to an integer
  int rebuild;         // RebuildGroup bits
  uint32_t marks;      // extraControls redrawn after a write, one bit per ExtraControl
  uint32_t moves;      // other parameters a write moves along, one bit per index
  StepNames steps;
};

constexpr uint32_t markOf(ExtraControl control) {
  return 1u << control;
}
constexpr uint32_t bitOf(ParameterIndex index) {
  return 1u << index;
}

#define KESTRUNE_FIELD(member) offsetof(PatchRecord, member)

// The constants are the single-precision values the mappings have always been computed with;
// recorded automation and stored read-backs depend on each bit.
// clang-format off
constexpr ParameterInfo kParameters[kParameterCount] = {
    {"Level", "[%]", GroupModulation, KESTRUNE_FIELD(modLevel), FieldSigned8, true,
     SetTruncated, 100.9f, 0.0f, 0, ReadLinear, 0.0f, 0.01f, "%d", RebuildModWave, 0, 0,
     StepsByNumber},
    {"Times", "", GroupModulation, KESTRUNE_FIELD(modTimes), FieldSigned8, false,
     SetTruncated, 19.9f, 1.0f, 0, ReadLinear, 1.0f, 0.05263158f, "%d", RebuildModWave, 0, 0,
     StepsByNumber},
    {"X", "", GroupModulation, KESTRUNE_FIELD(modX), FieldFloat, false,
     SetSquared, 10.0f, 0.0f, 0, ReadRoot, 0.0f, 0.1f, "%2.2f", RebuildModWave, 0, 0,
     StepsByNumber},
    {"Y", "", GroupModulation, KESTRUNE_FIELD(modY), FieldFloat, false,
     SetLinear, 5.9f, 0.0f, 0, ReadDivided, 0.0f, 5.9f, "%2.2f", RebuildModWave, 0, 0,
     StepsByNumber},
    {"HPF", "[Hz]", GroupFilter, KESTRUNE_FIELD(hpfCutoff), FieldFloat, false,
     SetSquaredSteps, 1490.0f, 10.0f, 0, ReadRoot, 10.0f, 0.00067114097f, "%d", RebuildFilters,
     0, 0, StepsByNumber},
    {"LPF", "[Hz]", GroupFilter, KESTRUNE_FIELD(lpfCutoff), FieldFloat, false,
     SetSquaredSteps, 9000.0f, 1000.0f, 0, ReadRoot, 1000.0f, 0.00011111111f, "%d",
     RebuildFilters, 0, 0, StepsByNumber},
    {"Freq.", "[Hz]", GroupChorus, KESTRUNE_FIELD(chorusFreq), FieldFloat, false,
     SetLinear, 19.9f, 0.1f, 0, ReadLinear, 0.1f, 0.050251257f, "%2.2f", RebuildChorus, 0, 0,
     StepsByNumber},
    {"Depth", "", GroupChorus, KESTRUNE_FIELD(chorusDepth), FieldFloat, false,
     SetSquared, 1.0f, 0.0f, 0, ReadRoot, 0.0f, 1.0f, "%1.2f", RebuildChorus, 0, 0,
     StepsByNumber},
    {"Type", "", GroupWaveForm, KESTRUNE_FIELD(wave.type), FieldSigned8, false,
     SetTruncated, 10.0f, 0.0f, 0, ReadLinear, 0.0f, 0.1f, "%d", RebuildMainWave,
     markOf(ExtraWaveView), 0, StepsWaveTypes},
    {"Window", "[%]", GroupWaveForm, KESTRUNE_FIELD(window), FieldSigned8, false,
     SetTruncated, 100.9f, 0.0f, 0, ReadLinear, 0.0f, 0.01f, "%d", RebuildMainWave,
     markOf(ExtraWaveView), 0, StepsByNumber},
#define KESTRUNE_SHAPE(n)                                                                    \
    {"Param." #n, "", GroupWaveForm, KESTRUNE_FIELD(wave.param) + (n - 1) * sizeof(float),   \
     FieldFloat, false, SetSquared, 20.0f, 0.0f, 0, ReadRoot, 0.0f, 0.05f, "%2.2f",          \
     RebuildMainWave, markOf(ExtraWaveView), 0, StepsByNumber}
    KESTRUNE_SHAPE(1), KESTRUNE_SHAPE(2), KESTRUNE_SHAPE(3), KESTRUNE_SHAPE(4),
    KESTRUNE_SHAPE(5), KESTRUNE_SHAPE(6), KESTRUNE_SHAPE(7),
#undef KESTRUNE_SHAPE
    {"Type", "", GroupEnvelope, KESTRUNE_FIELD(envSet), FieldSigned8, false,
     SetEnvelopeSet, 95.9f, 0.0f, 0, ReadDivided, 0.0f, float(kProgramCount - 1), "%d",
     RebuildEnvelope, markOf(ExtraEnvelopeHeader),
     bitOf(ParamPitchStart) | bitOf(ParamPitchAttack) | bitOf(ParamPitchEnd), StepsEnvelopeSets},
#define KESTRUNE_CENTRED(label, member, group, controller)                                   \
    {label, "", group, KESTRUNE_FIELD(member), FieldSigned8, controller, SetTruncated,        \
     200.9f, 0.0f, -100, ReadLinear, -100.0f, 0.005f, "%d", 0, 0, 0, StepsByNumber}
    KESTRUNE_CENTRED("Attack", envAttack, GroupEnvelope, true),
    KESTRUNE_CENTRED("Sustain", envSustain, GroupEnvelope, false),
    KESTRUNE_CENTRED("Start", pitchStart, GroupPitch, false),
    KESTRUNE_CENTRED("Attack", pitchAttack, GroupPitch, false),
    KESTRUNE_CENTRED("End", pitchEnd, GroupPitch, false),
#undef KESTRUNE_CENTRED
    {"Gain", "[%]", GroupGain, KESTRUNE_FIELD(gain), FieldUnsigned8, false,
     SetTruncated, 200.9f, 0.0f, 0, ReadLinear, 0.0f, 0.005f, "%d", 0, 0, 0, StepsByNumber},
};
// clang-format on
#undef KESTRUNE_FIELD

// What a plug-in format lists of a parameter beyond the row: its range in the units its display
// shows (the field's values at 0 and at 1), its default (program 0 as selected at start), and
// whether it moves in whole steps.
// A name no other parameter of the table shares, for formats whose hosts list parameters by name
// alone: a shared name ("Type", "Attack") is led by the first word of its group ("Wave Type",
// "Envelope Attack"); a name of its own stays as it is. Written into text, at most capacity - 1
// characters and a terminator.
void parameterDistinctName(int32_t index, char* text, size_t capacity);
float parameterFieldAt(int32_t index, float x);
float parameterDefault(int32_t index);
// The values a patch may hold in parameter index's field, in the display units: what its knob
// reaches and what any program of the built-in bank holds, its pitch values seeded (Lead 03's LPF
// of 100 kHz, Drum 01's pitch start of 120). A format whose values are the field's own lists it
// as the parameter's range, so that every program can be told to the host as it is.
struct FieldRange {
  float lowest;
  float highest;
};
FieldRange parameterHeldRange(int32_t index);
// Field value v of parameter index confined to its held range: the nearer end for what lies
// beyond it, program 0's value (the parameter's default) for no number; v itself, to the bit,
// inside it.
float parameterConfined(int32_t index, float v);
// Every parameter's field of patch so confined, as loading a record does.
void confineParameterFields(PatchRecord& patch);
// The patch's field of parameter index in display units, as it is stored: what a format's value
// holds to leave the field alone. (Reading it back as a position and mapping that forward again
// would miss a field no write of a position stores exactly.)
float parameterFieldOf(const PatchRecord& patch, int32_t index);
bool parameterIsStepped(int32_t index);
// The name of step v of a stepped parameter where it has one: the wave types by name, the
// envelope sets by the name each bank entry gives its set (which need not be terminated within
// its field); empty for a step shown by its number.
std::string_view parameterStepName(int32_t index, int32_t v,
                                   const PatchRecord (&bank)[kProgramCount]);
// For a format whose values are the field's own (the display units): the normalised value that
// stores field value v as the engine reads the field back (a v no write stores exactly gives the
// nearest position the read-back curve finds), the nearer end for what lies beyond the range; and
// v's display text, as the engine shows it, into a buffer of kScratchTextBytes.
float parameterPositionOf(int32_t index, float v);
void parameterFieldText(int32_t index, float v, char* text);
