// The effect object the host talks to: the MIDI queue, the engine, the flags the audio and user-
// interface threads share, and the editor. What the host's requests do is spread by subject over
// qor_vst.cpp (construction), block_loop.cpp (audio) and host_operations.cpp (the rest).
#pragma once

#include <atomic>
#include <cstdint>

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

  // Tells the host the editor gave parameter index this value (the engine has it already); on
  // the editor's thread, outside every turn, since the host may call back in.
  void announceEdit(int32_t index, float value);

  // The user-interface side of the busy handshake, to be held around every change of the engine
  // that does not come from the audio thread. The first form takes the changers' turn itself; a
  // changer with more to do after the change takes its turn first and holds it throughout.
  InterfaceSide interfaceSide() { return InterfaceSide(interfaceChangers, editorBusy, audioBusy); }
  ChangerTurn changerTurn() { return ChangerTurn(interfaceChangers); }
  InterfaceSide interfaceSide(const ChangerTurn& turn) {
    return InterfaceSide(turn, editorBusy, audioBusy);
  }

  MidiQueueEntry* eventQueue = nullptr;
  int32_t eventCount = 0;
  int32_t eventCapacity = 0;
  int32_t lastQueriedParam = -1;
  float lastQueriedValue = 0.0f;
  char lastQueriedText[kScratchTextBytes] = {};
  uint32_t lastQueriedGeneration = 0;  // the engine's patch generation the memo was made in
  SynthEngine engine;
  std::atomic<bool> ready{false};
  std::atomic<bool> suspended{true};
  std::atomic<bool> audioBusy{false};
  std::atomic<bool> editorBusy{false};
  // The block walk's longest sub-block: the engine's maxBlockSize, which a host that changes the
  // block size without suspending would otherwise have the audio thread read while it changes.
  std::atomic<int32_t> longestSubBlock{0};
  // The value the editor is announcing to the host, while it does.
  static constexpr int32_t kNoEcho = -1;
  std::atomic<int32_t> editorEcho{kNoEcho};
  std::atomic<float> editorEchoValue{0.0f};

 private:
  // The one-shot memo of getParameter and getParameterDisplay; both within a changer's turn.
  bool memoHolds(int32_t index) const;
  void makeMemo(int32_t index);
  // SynthEngine::loadPatch inside the audio exclusion; an accepted record drops the memo.
  int32_t loadRecord(const ChangerTurn& turn, const void* data, int32_t size);

  std::atomic_flag interfaceChangers;
  // What getChunk hands out: the host copies it after the call, when a parameter change from
  // another thread may already be rewriting the current patch.
  PatchRecord chunkCopy = {};
};
