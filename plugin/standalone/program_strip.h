// The strip above the editor in the program's window: the current program's number and name
// between buttons that step to the previous and the next program. The plug-in has none, its host
// owning program selection.
#pragma once

#include <cstdint>

#include "platform/canvas.h"

constexpr int kStripHeight = 28;

enum class StripButton { None, Previous, Next };

// The button at strip coordinates (x, y), if any.
StripButton stripButtonAt(int x, int y);

// The program one step from program, round the bank's end.
int32_t steppedProgram(int32_t program, StripButton button);

// Draws the whole strip, width pixels wide, showing program and its name.
void paintProgramStrip(Canvas& dc, int width, int32_t program, const char* name);
