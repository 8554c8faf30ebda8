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

constexpr int kExtraControlCount = 11;
constexpr int kEnvelopeCaptionBytes = 39;
