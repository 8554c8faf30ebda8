// The plug-in's editor object: what the host sizes, opens and closes. It keeps its place in the
// kit's editor classes; the window itself and the controls are built elsewhere in this folder.
#pragma once

#include <cstdint>

#include "vst/aeff_editor.h"

class qorVst;
class SynthEngine;
struct ControlNode;

constexpr int kClassNameBytes = 100;

class qorGui : public AEffGUIEditor, public CControlListener {
 public:
  qorGui(qorVst* owner, SynthEngine* engine);
  ~qorGui() override;

  bool open(void* parent) override;
  void close() override;

 private:
  char className[kClassNameBytes] = {};
  int32_t lastX = 0;
  int32_t lastY = 0;
  ControlNode* captured = nullptr;
  ControlNode* focused = nullptr;
  SynthEngine* engine;
  qorVst* owner;
};
