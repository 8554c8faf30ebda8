// The effect base class of our VST 2.4 kit: owns the AEffect record the host holds, routes the
// record's entry points to virtual operations and keeps the base values (rate, block size,
// program). The 2.4 extensions are in audio_effect_x.h; the editor bases in aeff_editor.h.
#pragma once

#include <cstdint>

#include "vst/aeffect.h"

class AEffEditor;

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  AEffect* getAeffect() { return &cEffect; }
  // The base owns the editor it holds and deletes it with itself.
  virtual void setEditor(AEffEditor* newEditor);
  AEffEditor* getEditor() const { return editor; }

  // Maps one host request to the operation of the same name.
  virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setSampleRate(float newRate) { sampleRate = newRate; }
  virtual void setBlockSize(int32_t newSize) { blockSize = newSize; }

  virtual void setProgram(int32_t program) { curProgram = program; }
  virtual int32_t getProgram() { return curProgram; }
  virtual void setProgramName(char* /*name*/) {}
  virtual void getProgramName(char* name) { *name = 0; }

  virtual void setParameter(int32_t /*index*/, float /*value*/) {}
  virtual float getParameter(int32_t /*index*/) { return 0.0f; }
  virtual void getParameterLabel(int32_t /*index*/, char* text) { *text = 0; }
  virtual void getParameterDisplay(int32_t /*index*/, char* text) { *text = 0; }
  virtual void getParameterName(int32_t /*index*/, char* text) { *text = 0; }

  virtual int32_t getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
  virtual int32_t setChunk(void* /*data*/, int32_t /*byteSize*/, bool /*isPreset*/) { return 0; }

  // The base renders nothing: hosts that call these get their buffers back untouched.
  virtual void process(float** /*inputs*/, float** /*outputs*/, int32_t /*sampleFrames*/) {}
  virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, int32_t /*sampleFrames*/) {
  }
  virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/,
                                      int32_t /*sampleFrames*/) {}

  // Tells the host of parameter changes it did not make itself (the editor's): a gesture's begin
  // and end, each new value, and a request to read every parameter again. A host that answers 0
  // is as one that was never told.
  bool beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }
  bool endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }
  void announceAutomated(int32_t index, float value) {
    callHost(audioMasterAutomate, index, 0, nullptr, value);
  }
  bool updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

  // Settings of the host record.
  void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
  void setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }
  void setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }
  void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
  void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
  void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
  void setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }

 protected:
  void setFlag(int32_t flag, bool state) {
    cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
  }
  intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f) {
    return audioMaster != nullptr ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
  }
  // Deletes the editor now, for a derived object whose editor must go while its own members
  // still live.
  void deleteEditor();

  float sampleRate = 44100.0f;
  AEffEditor* editor = nullptr;
  audioMasterCallback audioMaster = nullptr;
  int32_t numPrograms = 0;
  int32_t numParams = 0;
  int32_t curProgram = 0;
  int32_t blockSize = 1024;
  AEffect cEffect{};

 private:
  // The record's entry points. No exception may reach the host: each answers 0 instead.
  static intptr_t VST_CALL dispatchEffect(AEffect* effect, int32_t opcode, int32_t index,
                                          intptr_t value, void* ptr, float opt) noexcept;
  static void VST_CALL setParameterEffect(AEffect* effect, int32_t index, float value) noexcept;
  static float VST_CALL getParameterEffect(AEffect* effect, int32_t index) noexcept;
  static void VST_CALL processEffect(AEffect* effect, float** inputs, float** outputs,
                                     int32_t sampleFrames) noexcept;
  static void VST_CALL processReplacingEffect(AEffect* effect, float** inputs, float** outputs,
                                              int32_t sampleFrames) noexcept;
  static void VST_CALL processDoubleReplacingEffect(AEffect* effect, double** inputs,
                                                    double** outputs,
                                                    int32_t sampleFrames) noexcept;
};
