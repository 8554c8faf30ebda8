// The editor's input: a press, a drag and a release of the left button, and files dropped on a
// command control. Values reach the engine through applyControlValue; commands through the
// engine's command handler.
#include "editor/input.h"

#include <cstdlib>
#include <cstring>

#include "editor/controls.h"
#include "editor/drawing.h"
#include "editor/qor_gui.h"

static_assert(kPathBytes == kModulePathBytes, "a dropped path is kept in the engine's field");

namespace {

bool contains(const SynthEngine& engine, const ControlNode& control, int x, int y) {
  const ScaledRect r = scaledGeometry(engine, control);
  return r.left <= x && x <= r.left + r.width && r.top <= y && y <= r.top + r.height;
}

void notifyCommand(SynthEngine& engine, const ControlNode& control, WindowMessage code) {
  engine.commandCallback(&engine, control.param, code);
}

}  // namespace

ControlNode* hitTest(const SynthEngine& engine, int x, int y) {
  for (ControlNode* node = engine.controlList; node != nullptr; node = node->next) {
    if (contains(engine, *node, x, y)) return node;
  }
  return nullptr;
}

bool qorGui::mouse(WindowMessage message, int x, int y, bool shift) {
  return handleMouse(message, x, y, shift);
}

void qorGui::fileDropped(int x, int y, const char* path) {
  handleDrop(x, y, path);
}

bool qorGui::handleMouse(WindowMessage message, int x, int y, bool shift) {
  switch (message) {
    case MsgPress:
      return press(x, y);
    case MsgMove:
      return move(x, y, shift);
    case MsgRelease:
      return release();
    case MsgDrop:
      break;
  }
  return false;
}

bool qorGui::press(int x, int y) {
  ControlNode* hit = hitTest(engine, x, y);
  if (hit != nullptr) {
    lastX = x;
    lastY = y;
  }
  // A press without the release of the one before (the release went elsewhere) ends that drag.
  if (captured != nullptr) endDrag();
  // Also when the press lands on the focused control itself: that is how a name edit ends.
  if (focused != nullptr) releaseFocused();
  focused = hit;
  captured = hit;
  if (hit == nullptr) return true;
  return pressControl(*hit);
}

float qorGui::lookedValue(const ControlNode& control) {
  EngineLook look(owner);
  return currentValue(engine, control);
}

bool qorGui::pressControl(ControlNode& control) {
  float v = lookedValue(control);
  if (engine.commandCallback != nullptr && isCommandControl(control)) {
    notifyCommand(engine, control, MsgPress);
    applyControlValue(*this, control, 2.0f);
  }
  switch (control.kind) {
    case KindButton:
      if (control.values != nullptr && control.range > 0) {
        // The next table value after the current one; from a value not in the table, the first.
        int32_t next = 0;
        for (int32_t i = 0; i < control.range; ++i) {
          if (control.values[i] == v) {
            next = i + 1 < control.range ? i + 1 : 0;
            break;
          }
        }
        v = control.values[next];
      }
      break;
    case KindTextBox:
      if (editorWindow != nullptr) {
        // The field shows the name as stored, which a patch need not have terminated.
        char text[kPatchNameBytes + 1] = {};
        if (control.text != nullptr) {
          EngineLook look(owner);
          std::memcpy(text, control.text, strnlen(control.text, kPatchNameBytes));
        }
        const ScaledRect r = scaledGeometry(engine, control);
        editorWindow->showEditField(r.left, r.top, r.width, r.height, text);
        nameEditReplacements = engine.patchReplacements.load();
      }
      break;
    default:
      // Knobs, captions and the wave view keep the capture for a drag and nothing else; for the
      // host, a knob's drag is one gesture.
      if (control.kind == KindKnob && isParameterControl(engine, control))
        owner.beginGesture(control.param);
      return false;
  }
  v = limitValue(v);
  control.value = v;
  // A click on the wave-type button is a gesture of its own.
  const bool gesture = isParameterControl(engine, control);
  if (gesture) owner.beginGesture(control.param);
  applyControlValue(*this, control, v);
  if (gesture) owner.endGesture(control.param);
  return true;
}

bool qorGui::move(int x, int y, bool shift) {
  if (captured == nullptr) return true;
  ControlNode& knob = *captured;
  float v = lookedValue(knob);
  // Shift as it was when the user moved, not when the move is handled.
  const float fine = shift ? kFineFactor : 1.0f;
  if (knob.kind != KindKnob) return false;

  // Right and up raise the value; a diagonal follows its larger part, a tie goes to x.
  const int dx = x - lastX;
  const int dy = lastY - y;
  const int m = std::abs(dx) < std::abs(dy) ? dy : dx;
  if (knob.range > 0) v = v + float(m) * fine / float(knob.range);

  // Limited before it is kept, so that dragging back leaves a limit at once.
  v = limitValue(v);
  knob.value = v;
  applyControlValue(*this, knob, v);
  lastX = x;
  lastY = y;
  return true;
}

void qorGui::endDrag() {
  if (captured == nullptr) return;
  ControlNode& control = *captured;
  captured = nullptr;
  if (control.kind == KindKnob && isParameterControl(engine, control))
    owner.endGesture(control.param);
}

bool qorGui::release() {
  if (captured == nullptr) return true;
  ControlNode& control = *captured;
  endDrag();
  // Read before the command runs: the button re-sends the value it had before it.
  float v = lookedValue(control);
  if (engine.commandCallback != nullptr && isCommandControl(control)) {
    notifyCommand(engine, control, MsgRelease);
    applyControlValue(*this, control, 2.0f);
  }
  if (control.kind != KindButton) return false;
  v = limitValue(v);
  control.value = v;
  applyControlValue(*this, control, v);
  return true;
}

// Not a release: a command control whose release never came starts nothing, and the drag ends
// with the value it has.
void qorGui::captureLost() {
  endDrag();
}

void qorGui::handleDrop(int x, int y, const char* path) {
  if (engine.commandCallback == nullptr || path == nullptr) return;
  ControlNode* target = nullptr;
  for (ControlNode* node = engine.controlList; node != nullptr; node = node->next) {
    if (contains(engine, *node, x, y) && isCommandControl(*node)) {
      target = node;
      break;
    }
  }
  if (target == nullptr) return;
  // A longer path is cut to what the field holds, never written past it.
  const size_t length = strnlen(path, sizeof(engine.droppedFile) - 1);
  std::memcpy(engine.droppedFile, path, length);
  engine.droppedFile[length] = 0;
  notifyCommand(engine, *target, MsgDrop);
  applyControlValue(*this, *target, 2.0f);
}

void qorGui::editFieldEntered() {
  if (focused == nullptr || focused->kind != KindTextBox) return;
  releaseFocused();
  focused = nullptr;
}

void qorGui::releaseFocused() {
  ControlNode& control = *focused;
  applyControlValue(*this, control, 2.0f);
  if (control.kind == KindTextBox) commitNameEdit();
}

void qorGui::commitNameEdit() {
  if (editorWindow == nullptr || engine.engineState == nullptr) return;
  // The host replaced the patch while the name was being edited: the new patch keeps its name.
  if (engine.patchReplacements.load() != nameEditReplacements) {
    editorWindow->hideEditField();
    return;
  }
  char text[kPatchNameBytes] = {};
  editorWindow->editFieldText(text, kPatchNameBytes);
  text[kPatchNameBytes - 1] = 0;
  bool renamed = false;
  {
    // Host requests copy the whole patch (a state chunk) and must not see half a name.
    EngineChange change(owner);
    char* name = engine.engineState->patch.patchName;
    renamed = std::strncmp(name, text, kPatchNameBytes) != 0;
    std::memcpy(name, text, std::strlen(text) + 1);
    owner.nameWritten();
  }
  editorWindow->hideEditField();
  ++engine.updateCounter;
  if (renamed) owner.patchEdited();
}
