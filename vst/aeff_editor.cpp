// The editor bases' default behaviour: a plain editor has no rectangle, a GUI editor hands out
// its own.
#include "vst/aeff_editor.h"

bool AEffEditor::getRect(ERect** rect) {
  *rect = nullptr;
  return false;
}

bool AEffEditor::open(void* parent) {
  systemWindow = parent;
  return false;
}

bool AEffGUIEditor::getRect(ERect** area) {
  *area = &rect;
  return true;
}

bool AEffGUIEditor::open(void* parent) {
  systemWindow = parent;
  return true;
}

bool AEffGUIEditor::setKnobMode(int32_t mode) {
  knobMode = mode;
  return true;
}
