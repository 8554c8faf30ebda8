// The editor's 59 controls: their layout, the list the engine keeps them in, and how a control's
// value reaches the engine. Drawing them and reading the mouse are drawing.h and input.h.
#pragma once

#include <cstdint>

#include "engine/synth_engine.h"

class qorGui;

constexpr int kControlCount = 59;
constexpr int kFontSize = 16;
constexpr int kKnobTravel = 200;  // pixels of mouse travel over a knob's whole range
constexpr uint32_t kCommandStyle = 1u << 0;
constexpr uint32_t kLineColour = 0x555555;
constexpr uint32_t kBackColour = 0x888888;

// Command numbers of the command controls.
enum EditorCommand : int32_t {
  CmdSave = 100,
  CmdLoad = 101,
  CmdKeep = 102,
  CmdImportEnvelopes = 103,
  CmdExportPatch = 104,
};

// Fills the control records from the layout, links them into controlList in layout order and
// derives their captions and colours from the current patch. Runs inside one engine change, so
// no other changer walks the list while it grows.
void buildControls(qorGui& editor);

// Links control in at the end of controlList and reads its parameter's value into paramValues.
void appendControl(SynthEngine& engine, ControlNode& control);

// Sends the control's value to the engine and asks for a repaint: a v within 0..1 becomes the
// parameter's value first, any other v (the input code passes 2.0) re-sends the current one.
// Nothing at all happens before the instrument is ready.
void applyControlValue(qorGui& editor, ControlNode& control, float v);

bool isParameterControl(const SynthEngine& engine, const ControlNode& control);
bool isCommandControl(const ControlNode& control);

// paramValues[param] for a parameter control, otherwise the control's own value.
float currentValue(const SynthEngine& engine, const ControlNode& control);

// v within 0..1; below 0 and not-a-number give 0.
float limitValue(float v);
