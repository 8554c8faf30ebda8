// The 2.4 layer of our kit: events, capabilities, names and the requests added after 2.0, with
// the answers a plain effect gives. Operations that would call the host are left out: our effects
// call it only through the entry point.
#pragma once

#include <cstdint>

#include "vst/audio_effect.h"

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
      : AudioEffect(audioMaster, numPrograms, numParams) {}

  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

  // Answers 1 when the list was taken.
  virtual int32_t processEvents(VstEvents* /*events*/) { return 0; }

  virtual bool canParameterBeAutomated(int32_t /*index*/) { return true; }
  virtual bool string2parameter(int32_t /*index*/, char* /*text*/) { return false; }
  virtual bool getProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) {
    return false;
  }
  virtual int32_t getPlugCategory();
  // Older hosts announce both at once; the effect hears them as two separate changes.
  virtual void setBlockSizeAndSampleRate(int32_t newSize, float newRate);
  virtual bool setBypass(bool /*onOff*/) { return false; }
  virtual bool getEffectName(char* /*text*/) { return false; }
  virtual bool getVendorString(char* /*text*/) { return false; }
  virtual bool getProductString(char* /*text*/) { return false; }
  virtual int32_t getVendorVersion() { return 0; }
  virtual intptr_t vendorSpecific(int32_t /*index*/, intptr_t /*value*/, void* /*ptr*/,
                                  float /*opt*/) {
    return 0;
  }
  // 1 yes, -1 no, 0 don't know.
  virtual int32_t canDo(char* /*text*/) { return 0; }
  virtual int32_t getGetTailSize() { return 0; }
  virtual int32_t getVstVersion() { return kVstVersion; }
  virtual int32_t getNumMidiInputChannels() { return 0; }
  virtual int32_t getNumMidiOutputChannels() { return 0; }
  virtual int32_t startProcess() { return 0; }
  virtual int32_t stopProcess() { return 0; }
  virtual bool setProcessPrecision(int32_t /*precision*/) { return false; }

  void isSynth(bool state) { setFlag(effFlagsIsSynth, state); }
  void noTail(bool state) { setFlag(effFlagsNoSoundInStop, state); }
};
