// The control list: the layout as one row per control, the build that links it into the engine
// state, and the path from a control's value to the engine. The engine itself marks, recolours
// and re-captions the records later; this file only creates them.
#include "editor/controls.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "editor/qor_gui.h"
#include "engine/parameters.h"

namespace {

// Which array of the engine state's editor area holds a row's record.
enum Home : uint8_t { InExtras, InParams, InCaptions };

// What a row needs beyond its plain fields.
enum RowTrait : uint8_t {
  TraitNone = 0,
  TraitCommand = 1 << 0,
  TraitEnvelopeCaption = 1 << 1,  // shows the engine's envelope header text
  TraitWaveTypes = 1 << 2,        // steps through the wave-type table
  TraitNameBox = 1 << 3,          // edits the current patch's name
  TraitTrace = 1 << 4,            // plots the main wavetable
};

using Colours = ControlColours;
constexpr Colours kRed = kRedControl;
constexpr Colours kTeal = kTealControl;
constexpr Colours kBlue = kBlueControl;
constexpr Colours kCaption = kGreyControl;
constexpr Colours kNameBox = {0xEEEEEE, 0x333333};
constexpr Colours kWaveView = {0xAAAA55, 0xFFFFAA};

constexpr int kKnobSize = 56;
constexpr int kCaptionWidth = 56;
constexpr int kRowHeight = 20;
constexpr int32_t kNoParam = -1;

struct LayoutRow {
  Home home;
  int8_t index;
  ControlKind kind;
  const char* text;
  int16_t x, y, width, height;
  Colours colours;
  int32_t param;
  uint8_t traits;
};

constexpr LayoutRow row(Home home, int index, ControlKind kind, const char* text, int x, int y,
                        int width, int height, Colours colours, int32_t param, uint8_t traits) {
  LayoutRow r{};
  r.home = home;
  r.index = int8_t(index);
  r.kind = kind;
  r.text = text;
  r.x = int16_t(x);
  r.y = int16_t(y);
  r.width = int16_t(width);
  r.height = int16_t(height);
  r.colours = colours;
  r.param = param;
  r.traits = traits;
  return r;
}
constexpr LayoutRow header(int extra, const char* text, int x, int y, int width,
                           int32_t param = kNoParam, uint8_t traits = TraitNone) {
  return row(InExtras, extra, KindLabel, text, x, y, width, kRowHeight, kCaption, param, traits);
}
constexpr LayoutRow knob(int param, int x, int y, Colours colours) {
  return row(InParams, param, KindKnob, nullptr, x, y, kKnobSize, kKnobSize, colours, param,
             TraitNone);
}
// A knob's caption is its parameter's name.
constexpr LayoutRow caption(int param, int x, int y) {
  return row(InCaptions, param, KindLabel, kParameters[param].name, x, y, kCaptionWidth, kRowHeight,
             kCaption, kNoParam, TraitNone);
}
constexpr LayoutRow button(int extra, const char* text, int x, int y, Colours colours,
                           int32_t command) {
  return row(InExtras, extra, KindButton, text, x, y, kCaptionWidth, kRowHeight, colours, command,
             TraitCommand);
}

// In build order, which is also the drawing order and the hit-testing order. Knob columns are 60
// apart, captions 2 under their knob, group headers 2 above the first knob of their group.
// clang-format off
constexpr LayoutRow kLayout[] = {
    header(ExtraModulationHeader, kParameterGroupNames[GroupModulation], 4, 2, 236),
    knob(ParamModLevel, 4, 24, kRed),
    caption(ParamModLevel, 4, 82),
    knob(ParamModTimes, 64, 24, kTeal),
    caption(ParamModTimes, 64, 82),
    knob(ParamModX, 124, 24, kBlue),
    caption(ParamModX, 124, 82),
    knob(ParamModY, 184, 24, kBlue),
    caption(ParamModY, 184, 82),
    header(ExtraFilterHeader, kParameterGroupNames[GroupFilter], 244, 2, 116),
    knob(ParamHighPass, 244, 24, kRed),
    caption(ParamHighPass, 244, 82),
    knob(ParamLowPass, 304, 24, kRed),
    caption(ParamLowPass, 304, 82),
    header(ExtraChorusHeader, kParameterGroupNames[GroupChorus], 364, 2, 116),
    knob(ParamChorusFreq, 364, 24, kTeal),
    caption(ParamChorusFreq, 364, 82),
    knob(ParamChorusDepth, 424, 24, kTeal),
    caption(ParamChorusDepth, 424, 82),
    header(ExtraWaveHeader, kParameterGroupNames[GroupWaveForm], 4, 108, 536),
    row(InParams, ParamWaveType, KindButton, "Sin", 8, 134, 48, 48, kRed, ParamWaveType,
        TraitWaveTypes),
    caption(ParamWaveType, 4, 188),
    knob(ParamWindow, 64, 130, kTeal),
    caption(ParamWindow, 64, 188),
    knob(ParamShape1, 124, 130, kRed),
    caption(ParamShape1, 124, 188),
    knob(ParamShape2, 184, 130, kRed),
    caption(ParamShape2, 184, 188),
    knob(ParamShape3, 244, 130, kRed),
    caption(ParamShape3, 244, 188),
    knob(ParamShape4, 304, 130, kTeal),
    caption(ParamShape4, 304, 188),
    knob(ParamShape5, 364, 130, kBlue),
    caption(ParamShape5, 364, 188),
    knob(ParamShape6, 424, 130, kBlue),
    caption(ParamShape6, 424, 188),
    knob(ParamShape7, 484, 130, kBlue),
    caption(ParamShape7, 484, 188),
    header(ExtraEnvelopeHeader, nullptr, 4, 214, 176, CmdImportEnvelopes,
           TraitCommand | TraitEnvelopeCaption),
    knob(ParamEnvelopeSet, 4, 236, kRed),
    caption(ParamEnvelopeSet, 4, 294),
    knob(ParamEnvAttack, 64, 236, kTeal),
    caption(ParamEnvAttack, 64, 294),
    knob(ParamEnvSustain, 124, 236, kTeal),
    caption(ParamEnvSustain, 124, 294),
    header(ExtraPitchHeader, kParameterGroupNames[GroupPitch], 184, 214, 176, CmdExportPatch, TraitCommand),
    knob(ParamPitchStart, 184, 236, kBlue),
    caption(ParamPitchStart, 184, 294),
    knob(ParamPitchAttack, 244, 236, kBlue),
    caption(ParamPitchAttack, 244, 294),
    knob(ParamPitchEnd, 304, 236, kBlue),
    caption(ParamPitchEnd, 304, 294),
    row(InExtras, ExtraNameBox, KindTextBox, nullptr, 364, 214, 176, 20, kNameBox, kNoParam,
        TraitNameBox),
    knob(ParamGain, 364, 236, kRed),
    caption(ParamGain, 364, 294),
    row(InExtras, ExtraWaveView, KindWaveView, nullptr, 424, 236, 116, 78, kWaveView, kNoParam,
        TraitTrace),
    button(ExtraSave, "Save", 484, 2, kRed, CmdSave),
    button(ExtraLoad, "Load", 484, 24, kBlue, CmdLoad),
    button(ExtraKeep, "Keep", 484, 46, kTeal, CmdKeep),
};
// clang-format on
static_assert(std::size(kLayout) == kControlCount, "one row per control");

// The normalised values of wave types 1 to 5, so that pressing the button steps through them.
constexpr int kWaveTypeSteps = 5;
constexpr float kWaveTypeValues[kWaveTypeSteps] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};

// The range of samples the wave view plots between its bottom and top edges.
constexpr float kTraceLow = -1.0f;
constexpr float kTraceHigh = 1.0f;

ControlNode& recordOf(EngineState& state, const LayoutRow& row) {
  switch (row.home) {
    case InParams:
      return state.paramControls[row.index];
    case InCaptions:
      return state.paramCaptions[row.index];
    case InExtras:
      break;
  }
  return state.extraControls[row.index];
}

void fill(EngineState& state, const LayoutRow& row, ControlNode& control) {
  control.kind = row.kind;
  control.fontSize = kFontSize;
  control.text = row.text;
  control.x = row.x;
  control.y = row.y;
  control.width = row.width;
  control.height = row.height;
  control.faceColour = row.colours.face;
  control.inkColour = row.colours.ink;
  control.param = row.param;
  if (row.kind == KindKnob) control.range = kKnobTravel;
  if (row.traits & TraitCommand) control.style |= kCommandStyle;
  if (row.traits & TraitEnvelopeCaption) control.text = state.envelopeCaption;
  if (row.traits & TraitWaveTypes) {
    control.values = kWaveTypeValues;
    control.range = kWaveTypeSteps;
  }
  if (row.traits & TraitNameBox) {
    control.text = state.patch.patchName;
    control.textCapacity = kPatchNameBytes;
  }
  if (row.traits & TraitTrace) control.trace = &state.traceData;
}

}  // namespace

bool isParameterControl(const SynthEngine& engine, const ControlNode& control) {
  return control.param >= 0 && control.param < kParameterCount && engine.paramValues != nullptr;
}

bool isCommandControl(const ControlNode& control) {
  return (control.style & kCommandStyle) != 0;
}

float currentValue(const SynthEngine& engine, const ControlNode& control) {
  return isParameterControl(engine, control) ? engine.paramValues[control.param] : control.value;
}

float limitValue(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

void buildControls(qorGui& editor) {
  SynthEngine& engine = editor.engine;
  EngineState* state = engine.engineState;
  if (state == nullptr) return;
  EngineChange change(editor.owner);

  std::memset(state->paramControls, 0, sizeof(state->paramControls));
  std::memset(state->paramCaptions, 0, sizeof(state->paramCaptions));
  std::memset(state->extraControls, 0, sizeof(state->extraControls));
  engine.controlList = nullptr;
  engine.editorLineColour = kLineColour;
  engine.editorBackColour = kBackColour;

  for (const LayoutRow& row : kLayout) {
    ControlNode& control = recordOf(*state, row);
    fill(*state, row, control);
    appendControl(engine, control);
  }

  state->traceData.low = kTraceLow;
  state->traceData.high = kTraceHigh;
  state->traceData.samples = state->mainTable;
  state->traceData.count = state->tableLength;

  // Re-deriving everything from the current patch writes the envelope caption, the wave-type
  // caption and the Param knob colours into the fresh records.
  engine.setProgram(-1);
}

void appendControl(SynthEngine& engine, ControlNode& control) {
  ControlNode** link = &engine.controlList;
  while (*link != nullptr)
    link = &(*link)->next;
  *link = &control;
  if (isParameterControl(engine, control)) engine.rereadParameters(1u << control.param);
  control.redraw = true;
  control.next = nullptr;
}

void applyControlValue(qorGui& editor, ControlNode& control, float v) {
  if (!editor.owner.ready()) return;
  SynthEngine& engine = editor.engine;
  if (isParameterControl(engine, control)) {
    const int32_t param = control.param;
    bool edited = false;
    bool movedOthers = false;
    {
      // The cache and the marks are shared with host requests on other threads: written inside
      // the change, as theirs are inside their turn.
      EngineChange change(editor.owner);
      float& cached = engine.paramValues[param];
      // Kept unquantised, so that a slow drag accumulates fractions of a step.
      if (v >= 0.0f && v <= 1.0f) {
        edited = v != cached;
        cached = v;
      }
      engine.setParameter(param, cached);
      editor.owner.parameterWritten(param, cached);
      editor.owner.patchChanged();
      engine.markParameterControls(param);
      // Parameters the change moved along (the engine marks their knobs) show the new values.
      const uint32_t moved = parametersMovedWith(param);
      for (int32_t j = 0; j < kParameterCount; ++j) {
        if ((moved >> j & 1u) == 0) continue;
        const float before = engine.paramValues[j];
        engine.rereadParameters(1u << j);
        movedOthers = movedOthers || engine.paramValues[j] != before;
      }
    }
    if (edited) editor.owner.parameterEdited(param, v);
    if (movedOthers) editor.owner.parametersMoved();
  }
  editor.invalidateWindow();
}
