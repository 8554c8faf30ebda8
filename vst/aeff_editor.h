// The editor bases of our VST 2.4 kit: what a host needs to size, open and close a plug-in's
// window. The kit's frame, drawing and control classes are only named here; nothing builds them.
#pragma once

#include <cstdint>

#include "vst/aeffect.h"

class AudioEffect;
class CControl;
class CFrame;

// A key as the host reports it with effEditKeyDown and effEditKeyUp.
struct VstKeyCode {
  int32_t character;
  uint8_t virt;
  uint8_t modifier;
};

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  virtual AudioEffect* getEffect() { return effect; }
  virtual bool getRect(ERect** rect);
  virtual bool open(void* parent);
  virtual void close() { systemWindow = nullptr; }
  virtual bool isOpen() { return systemWindow != nullptr; }
  virtual void idle() {}
  virtual bool onKeyDown(VstKeyCode& /*key*/) { return false; }
  virtual bool onKeyUp(VstKeyCode& /*key*/) { return false; }
  virtual bool onWheel(float /*distance*/) { return false; }
  virtual bool setKnobMode(int32_t /*mode*/) { return false; }

 protected:
  AudioEffect* effect;
  void* systemWindow = nullptr;
};

class VSTGUIEditorInterface {
 public:
  virtual ~VSTGUIEditorInterface() = default;
  virtual void doIdleStuff() {}
  virtual int32_t getKnobMode() const { return knobMode; }
  // Would tell the host that a gesture starts or ends; this kit calls no host operation.
  virtual void beginEdit(int32_t /*index*/) {}
  virtual void endEdit(int32_t /*index*/) {}

 protected:
  CFrame* frame = nullptr;
  int32_t knobMode = 0;
};

class AEffGUIEditor : public AEffEditor, public VSTGUIEditorInterface {
 public:
  explicit AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {}

  bool getRect(ERect** rect) override;
  bool open(void* parent) override;
  // Idle, keys and drawing act on the kit frame, which no editor of ours creates.
  void idle() override {}
  bool onKeyDown(VstKeyCode& /*key*/) override { return false; }
  bool onKeyUp(VstKeyCode& /*key*/) override { return false; }
  bool onWheel(float /*distance*/) override { return false; }
  bool setKnobMode(int32_t mode) override;
  virtual void setParameter(int32_t /*index*/, float /*value*/) {}
  virtual void draw(ERect* /*area*/) {}

 protected:
  ERect rect{};
  uint32_t lLastTicks = 0;
};

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CControl* /*control*/) {}
  virtual int32_t controlModifierClicked(CControl* /*control*/, int32_t /*button*/) { return 0; }
  virtual void controlBeginEdit(CControl* /*control*/) {}
  virtual void controlEndEdit(CControl* /*control*/) {}
};
