// The editor's control records. They live in the engine state so that the engine can recolour
// them and mark them for redraw whether or not the editor window is open.
#pragma once

#include <cstdint>

enum ControlKind : int8_t {
  KindButton = 2,
  KindKnob = 7,
  KindLabel = 8,
  KindTextBox = 9,
  KindWaveView = 11,
};

struct TraceData {
  float low;
  float high;
  const float* samples;
  int32_t count;
};

struct ControlNode {
  int8_t kind;
  int8_t fontSize;
  bool redraw;
  const char* text;  // caption or shown text; the name box edits the patch name itself
  uint32_t style;
  int32_t x, y, width, height;
  uint32_t faceColour;
  uint32_t inkColour;
  int32_t param;  // parameter index, command number, or -1
  int32_t range;
  int32_t textCapacity;
  float value;
  const float* values;
  TraceData* trace;
  ControlNode* next;
};

// Where the controls that show no parameter sit in the engine state's extra area.
enum ExtraControl : int {
  ExtraModulationHeader = 0,
  ExtraFilterHeader = 1,
  ExtraChorusHeader = 2,
  ExtraWaveHeader = 3,
  ExtraEnvelopeHeader = 4,
  ExtraPitchHeader = 5,
  ExtraNameBox = 6,
  ExtraWaveView = 7,
  ExtraSave = 8,
  ExtraLoad = 9,
  ExtraKeep = 10,
};
constexpr int kExtraControlCount = ExtraKeep + 1;
constexpr int kEnvelopeCaptionBytes = 39;

// A control's face and ink, 0x00BBGGRR: the editor lays them out, the engine recolours the shape
// knobs by how many of them a wave type reads.
struct ControlColours {
  uint32_t face;
  uint32_t ink;
};
constexpr ControlColours kRedControl = {0x5555FF, 0x080855};
constexpr ControlColours kTealControl = {0xAAAA55, 0x084408};
constexpr ControlColours kBlueControl = {0xFF5555, 0x550808};
constexpr ControlColours kGreyControl = {0xBBBBBB, 0x333333};  // captions, unused shape knobs
