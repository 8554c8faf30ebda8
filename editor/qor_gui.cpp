// The editor object's life: its size from the engine, the command handler it lends the engine,
// and open, idle and close as the host asks. The controls are built once and outlive the window.
#include "editor/qor_gui.h"

#include <cstdio>

#include "editor/commands.h"
#include "editor/controls.h"
#include "engine/synth_engine.h"
#include "platform/system.h"

std::atomic<int32_t> qorGui::openEditorCount{0};

namespace {

// A scaled editor edge, truncated; one longer than a 16-bit edge, which some hosts' rectangles
// hold, is cut to what does.
int16_t scaledEdge(int32_t pixels, float scale) {
  const float edge = float(pixels) * scale;
  if (!(edge > 0.0f)) return 0;
  if (edge >= float(INT16_MAX)) return INT16_MAX;
  return int16_t(edge);
}

// Where this library was loaded (its module handle on Windows), which tells editors of different
// copies of it apart; an address inside it where the loader cannot tell.
uint32_t moduleTag() {
  const uintptr_t base = moduleBaseOf(reinterpret_cast<const void*>(&moduleTag));
  return uint32_t(base != 0 ? base : reinterpret_cast<uintptr_t>(&moduleTag));
}

}  // namespace

qorGui::qorGui(EditorOwner& owner, SynthEngine& engine)
    : engine(engine),
      owner(owner),
      width_(scaledEdge(engine.editorWidth, engine.editorScale)),
      height_(scaledEdge(engine.editorHeight, engine.editorScale)) {
  // The engine cannot name the editor's code; the editor lends it the handler and a way back.
  engine.commandCallback = &editorCommand;
  engine.editorContext = this;
}

qorGui::~qorGui() {
  dialog.reset();
  if (editorWindow != nullptr) {
    editorWindow.reset();
    engine.editorWindow = nullptr;
    --openEditorCount;
  }
  if (engine.editorContext == this) {
    engine.commandCallback = nullptr;
    engine.editorContext = nullptr;
  }
}

bool qorGui::open(void* parent) {
  // A second open without a close moves the editor rather than leaving a window behind.
  if (editorWindow != nullptr) close();
  if (className[0] == 0) {
    buildControls(*this);
    const char* name = engine.hostStrings != nullptr ? engine.hostStrings[HostEffectName] : "";
    std::snprintf(className, sizeof(className), "VST_%s_%X", name != nullptr ? name : "",
                  unsigned(moduleTag()));
  }
  std::unique_ptr<EditorWindow> window = createEditorWindow(parent, width_, height_, *this);
  // Host requests on other threads ask the window for repaints: it is handed over while they
  // wait, so that none meets a window half set up.
  EngineLook look(owner);
  // Whenever the first paint comes, it and the one after draw everything.
  engine.updateCounter = 2;
  editorWindow = std::move(window);
  if (editorWindow != nullptr) {
    engine.editorWindow = editorWindow->handle();
    ++openEditorCount;
  }
  return editorWindow != nullptr;
}

// Closing keeps the parent: the host may open the editor again in the same place.
void qorGui::close() {
  // A choice the user has made is carried out, not dropped with the window; a dialog still open
  // stays, and answers once the editor idles again.
  pollFileCommand();
  // A name still being edited is taken as typed, so that the next open's fresh, empty field can
  // never replace the stored name; and no drag outlives its window.
  if (focused != nullptr && focused->kind == KindTextBox) commitNameEdit();
  focused = nullptr;
  endDrag();
  std::unique_ptr<EditorWindow> closing;
  {
    // Taken away while host requests wait, so that none asks a window being destroyed for a
    // repaint; destroyed after.
    EngineLook look(owner);
    closing = std::move(editorWindow);
    engine.editorWindow = nullptr;
  }
  if (closing != nullptr) --openEditorCount;
}

void* qorGui::windowHandle() const {
  return editorWindow != nullptr ? editorWindow->handle() : nullptr;
}

void qorGui::idle() {
  // Whatever host requests came since the last idle, one repaint shows them all.
  if (engine.repaintAtIdle.exchange(false)) invalidateWindow();
  // A name edit begun on a patch the host has since replaced is abandoned before any input.
  if (focused != nullptr && focused->kind == KindTextBox &&
      engine.patchReplacements.load() != nameEditReplacements) {
    if (editorWindow != nullptr) editorWindow->hideEditField();
    focused = nullptr;
  }
  if (editorWindow != nullptr) editorWindow->processEvents();
  pollFileCommand();
}

void qorGui::repaint() {
  invalidateWindow();
}

void qorGui::setShown(bool shown) {
  if (editorWindow != nullptr) editorWindow->setShown(shown);
}

void qorGui::invalidateWindow() {
  if (editorWindow != nullptr) editorWindow->invalidate();
}
