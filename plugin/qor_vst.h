// The effect object the host talks to: the MIDI queue, the engine, the flags the audio and user-
// interface threads share, and the editor. What the host's requests do is spread by subject over
// qor_vst.cpp (construction), block_loop.cpp (audio) and host_operations.cpp (the rest).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/synth_engine.h"
#include "plugin/audio_thread.h"
#include "plugin/handshake.h"
#include "plugin/midi_intake.h"
#include "vst/audio_effect_x.h"

class qorVst : public AudioEffectX {
 public:
  // Builds the editor for an effect; the plug-in module supplies it so that the shell does not
  // depend on the editor's code.
  using EditorFactory = AEffEditor* (*)(qorVst* effect, SynthEngine* engine);

  qorVst(audioMasterCallback audioMaster, EditorFactory createEditor);
  ~qorVst() override;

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

  // The user-interface side of the busy handshake, to be held around every change of the engine
  // that does not come from the audio thread.
  InterfaceSide interfaceSide() { return InterfaceSide(interfaceChangers, editorBusy, audioBusy); }

  MidiQueueEntry* eventQueue = nullptr;
  int32_t eventCount = 0;
  int32_t eventCapacity = 0;
  int32_t lastQueriedParam = -1;
  float lastQueriedValue = 0.0f;
  char lastQueriedText[kScratchTextBytes] = {};
  SynthEngine engine;
  std::atomic<bool> ready{false};
  std::atomic<bool> suspended{true};
  std::atomic<bool> audioBusy{false};
  std::atomic<bool> editorBusy{false};

 private:
  void refreshParameterCache();
  void repaintEditor();

  std::mutex interfaceChangers;
};
