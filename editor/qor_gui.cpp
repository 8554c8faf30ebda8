// The editor object's life: its size from the engine, open and close as the host asks.
#include "editor/qor_gui.h"

#include <cmath>

#include "engine/synth_engine.h"
#include "platform/system.h"
#include "plugin/qor_vst.h"

namespace {

// A scaled editor edge, truncated; one that does not fit a rectangle edge is cut to what does.
int16_t scaledEdge(int32_t pixels, float scale) {
  const float edge = float(pixels) * scale;
  if (!(edge > 0.0f)) return 0;
  if (edge >= float(INT16_MAX)) return INT16_MAX;
  return int16_t(edge);
}

}  // namespace

qorGui::qorGui(qorVst* owner, SynthEngine* engine)
    : AEffGUIEditor(owner), engine(engine), owner(owner) {
  lLastTicks = tickCount();
  rect.top = 0;
  rect.left = 0;
  rect.bottom = scaledEdge(engine->editorHeight, engine->editorScale);
  rect.right = scaledEdge(engine->editorWidth, engine->editorScale);
}

qorGui::~qorGui() = default;

bool qorGui::open(void* parent) {
  systemWindow = parent;
  return true;
}

// Closing keeps the parent: the host may open the editor again in the same place.
void qorGui::close() {}
