// The 24 automatable parameters, each declared once: its name and unit, the group it belongs to,
// the patch field it writes, how a normalised value maps onto that field and back, how the field
// is shown, and what a change rebuilds, marks and moves along. The host strings, the engine's
// writes and read-backs, the editor's knobs and every plug-in format's parameter list read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/audio_thread.h"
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
  const char* label = "";  // the unit as the host shows it; empty for none
  ParameterGroup group;
  size_t field;  // offset in PatchRecord
  FieldType type;
  bool byController = false;  // a MIDI controller writes it on the audio thread too
  SetMapping set;
  float scale, bias = 0.0f;
  int32_t offset = 0;
  ReadMapping read;
  float base = 0.0f, factor;
  const char* format;  // "%d" shows the value truncated to an integer
  int rebuild = 0;     // RebuildGroup bits
  uint32_t marks = 0;  // extraControls redrawn after a write, one bit per ExtraControl
  uint32_t moves = 0;  // other parameters a write moves along, one bit per index
  StepNames steps = StepsByNumber;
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
    {.name = "Level", .label = "[%]", .group = GroupModulation,
     .field = KESTRUNE_FIELD(modLevel), .type = FieldSigned8, .byController = true,
     .set = SetTruncated, .scale = 100.9f,
     .read = ReadLinear, .factor = 0.01f, .format = "%d", .rebuild = RebuildModWave},
    {.name = "Times", .group = GroupModulation,
     .field = KESTRUNE_FIELD(modTimes), .type = FieldSigned8,
     .set = SetTruncated, .scale = 19.9f, .bias = 1.0f,
     .read = ReadLinear, .base = 1.0f, .factor = 0.05263158f, .format = "%d",
     .rebuild = RebuildModWave},
    {.name = "X", .group = GroupModulation,
     .field = KESTRUNE_FIELD(modX), .type = FieldFloat,
     .set = SetSquared, .scale = 10.0f,
     .read = ReadRoot, .factor = 0.1f, .format = "%2.2f", .rebuild = RebuildModWave},
    {.name = "Y", .group = GroupModulation,
     .field = KESTRUNE_FIELD(modY), .type = FieldFloat,
     .set = SetLinear, .scale = 5.9f,
     .read = ReadDivided, .factor = 5.9f, .format = "%2.2f", .rebuild = RebuildModWave},
    {.name = "HPF", .label = "[Hz]", .group = GroupFilter,
     .field = KESTRUNE_FIELD(hpfCutoff), .type = FieldFloat,
     .set = SetSquaredSteps, .scale = 1490.0f, .bias = 10.0f,
     .read = ReadRoot, .base = 10.0f, .factor = 0.00067114097f, .format = "%d",
     .rebuild = RebuildFilters},
    {.name = "LPF", .label = "[Hz]", .group = GroupFilter,
     .field = KESTRUNE_FIELD(lpfCutoff), .type = FieldFloat,
     .set = SetSquaredSteps, .scale = 9000.0f, .bias = 1000.0f,
     .read = ReadRoot, .base = 1000.0f, .factor = 0.00011111111f, .format = "%d",
     .rebuild = RebuildFilters},
    {.name = "Freq.", .label = "[Hz]", .group = GroupChorus,
     .field = KESTRUNE_FIELD(chorusFreq), .type = FieldFloat,
     .set = SetLinear, .scale = 19.9f, .bias = 0.1f,
     .read = ReadLinear, .base = 0.1f, .factor = 0.050251257f, .format = "%2.2f",
     .rebuild = RebuildChorus},
    {.name = "Depth", .group = GroupChorus,
     .field = KESTRUNE_FIELD(chorusDepth), .type = FieldFloat,
     .set = SetSquared, .scale = 1.0f,
     .read = ReadRoot, .factor = 1.0f, .format = "%1.2f", .rebuild = RebuildChorus},
    {.name = "Type", .group = GroupWaveForm,
     .field = KESTRUNE_FIELD(wave.type), .type = FieldSigned8,
     .set = SetTruncated, .scale = 10.0f,
     .read = ReadLinear, .factor = 0.1f, .format = "%d", .rebuild = RebuildMainWave,
     .marks = markOf(ExtraWaveView), .steps = StepsWaveTypes},
    {.name = "Window", .label = "[%]", .group = GroupWaveForm,
     .field = KESTRUNE_FIELD(window), .type = FieldSigned8,
     .set = SetTruncated, .scale = 100.9f,
     .read = ReadLinear, .factor = 0.01f, .format = "%d", .rebuild = RebuildMainWave,
     .marks = markOf(ExtraWaveView)},
#define KESTRUNE_SHAPE(n)                                                                    \
    {.name = "Param." #n, .group = GroupWaveForm,                                            \
     .field = KESTRUNE_FIELD(wave.param) + (n - 1) * sizeof(float), .type = FieldFloat,      \
     .set = SetSquared, .scale = 20.0f,                                                      \
     .read = ReadRoot, .factor = 0.05f, .format = "%2.2f", .rebuild = RebuildMainWave,       \
     .marks = markOf(ExtraWaveView)}
    KESTRUNE_SHAPE(1), KESTRUNE_SHAPE(2), KESTRUNE_SHAPE(3), KESTRUNE_SHAPE(4),
    KESTRUNE_SHAPE(5), KESTRUNE_SHAPE(6), KESTRUNE_SHAPE(7),
#undef KESTRUNE_SHAPE
    {.name = "Type", .group = GroupEnvelope,
     .field = KESTRUNE_FIELD(envSet), .type = FieldSigned8,
     .set = SetEnvelopeSet, .scale = 95.9f,
     .read = ReadDivided, .factor = float(kProgramCount - 1), .format = "%d",
     .rebuild = RebuildEnvelope, .marks = markOf(ExtraEnvelopeHeader),
     .moves = bitOf(ParamPitchStart) | bitOf(ParamPitchAttack) | bitOf(ParamPitchEnd),
     .steps = StepsEnvelopeSets},
#define KESTRUNE_CENTRED(label, member, group_, controller)                                   \
    {.name = label, .group = group_,                                                          \
     .field = KESTRUNE_FIELD(member), .type = FieldSigned8, .byController = controller,       \
     .set = SetTruncated, .scale = 200.9f, .offset = -100,                                    \
     .read = ReadLinear, .base = -100.0f, .factor = 0.005f, .format = "%d"}
    KESTRUNE_CENTRED("Attack", envAttack, GroupEnvelope, true),
    KESTRUNE_CENTRED("Sustain", envSustain, GroupEnvelope, false),
    KESTRUNE_CENTRED("Start", pitchStart, GroupPitch, false),
    KESTRUNE_CENTRED("Attack", pitchAttack, GroupPitch, false),
    KESTRUNE_CENTRED("End", pitchEnd, GroupPitch, false),
#undef KESTRUNE_CENTRED
    {.name = "Gain", .label = "[%]", .group = GroupGain,
     .field = KESTRUNE_FIELD(gain), .type = FieldUnsigned8,
     .set = SetTruncated, .scale = 200.9f,
     .read = ReadLinear, .factor = 0.005f, .format = "%d"},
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
float parameterFieldAt(int32_t index, float x) KESTRUNE_AUDIO_THREAD;
float parameterDefault(int32_t index);
// The values a patch may hold in parameter index's field, in the display units: what its knob
// reaches and what any program of the built-in bank holds, its pitch values seeded (Lead 03's LPF
// of 100 kHz, Drum 01's pitch start of 120). A format whose values are the field's own lists it
// as the parameter's range, so that every program can be told to the host as it is.
struct FieldRange {
  float lowest;
  float highest;
};
FieldRange parameterHeldRange(int32_t index) KESTRUNE_AUDIO_THREAD;
// Field value v of parameter index confined to its held range: the nearer end for what lies
// beyond it, program 0's value (the parameter's default) for no number; v itself, to the bit,
// inside it.
float parameterConfined(int32_t index, float v);
// Every parameter's field of patch so confined, as loading a record does.
void confineParameterFields(PatchRecord& patch) KESTRUNE_AUDIO_THREAD;
// The patch's field of parameter index in display units, as it is stored: what a format's value
// holds to leave the field alone. (Reading it back as a position and mapping that forward again
// would miss a field no write of a position stores exactly.)
float parameterFieldOf(const PatchRecord& patch, int32_t index);
bool parameterIsStepped(int32_t index) KESTRUNE_AUDIO_THREAD;

// The parameters MIDI controllers write (the modulation level and the attack), one bit each.
constexpr uint32_t parametersWrittenByControllers() {
  uint32_t bits = 0;
  for (int32_t i = 0; i < kParameterCount; ++i)
    if (kParameters[i].byController) bits |= 1u << i;
  return bits;
}
// The name of step v of a stepped parameter where it has one: the wave types by name, the
// envelope sets by the name each bank entry gives its set (which need not be terminated within
// its field); empty for a step shown by its number.
std::string_view parameterStepName(int32_t index, int32_t v,
                                   const PatchRecord (&bank)[kProgramCount]);
// For a format whose values are the field's own (the display units): the normalised value that
// stores field value v as the engine reads the field back (a v no write stores exactly gives the
// nearest position the read-back curve finds), the nearer end for what lies beyond the range; and
// v's display text, as the engine shows it, into a buffer of kScratchTextBytes.
float parameterPositionOf(int32_t index, float v) KESTRUNE_AUDIO_THREAD;
void parameterFieldText(int32_t index, float v, char* text);
