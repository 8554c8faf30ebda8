// The VST 2.4 door: the plug-in object the host talks to, the kit's AEffect record over the shared
// instrument. It translates the host's requests into the instrument's operations, and the
// editor's changes into the host operations the interface has for them.
#pragma once

#include <cstdint>

#include "plugin/editor_link.h"
#include "plugin/instrument.h"
#include "vst/audio_effect_x.h"

class qorVst : public AudioEffectX, private Instrument::EditorReports {
 public:
  qorVst(audioMasterCallback audioMaster, EditorFactory createEditor);
  ~qorVst() override;

  Instrument& instrument() { return instrument_; }

  int32_t processEvents(VstEvents* events) noexcept KESTRUNE_AUDIO_THREAD override;
  void processReplacing(float** inputs, float** outputs,
                        int32_t sampleFrames) noexcept KESTRUNE_AUDIO_THREAD override;

  void suspend() override;
  void resume() override;
  void setSampleRate(float rate) override;
  void setBlockSize(int32_t frames) override;
  void setProgram(int32_t program) override;
  void getProgramName(char* text) override;
  bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;

  // Parameters; hosts may call setParameter and getParameter on the audio thread too.
  void setParameter(int32_t index, float value) override;
  float getParameter(int32_t index) override;
  void getParameterName(int32_t index, char* text) override;
  void getParameterLabel(int32_t index, char* text) override;
  void getParameterDisplay(int32_t index, char* text) override;

  int32_t getChunk(void** data, bool isPreset) override;
  int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

  bool getEffectName(char* text) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  int32_t getVendorVersion() override;
  int32_t canDo(char* text) override;

 private:
  // The editor's changes, as the interface's host operations.
  void beginGesture(int32_t index) override { beginEdit(index); }
  void editedValue(int32_t index, float value) override { announceAutomated(index, value); }
  void endGesture(int32_t index) override { endEdit(index); }
  void parametersMoved() override { updateDisplay(); }

  Instrument instrument_;
};
