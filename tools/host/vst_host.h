// A small VST 2 host of our own: loads a plug-in module (dlopen, LoadLibrary on Windows), creates
// effects through its entry point and drives them the way a workstation does. The tools and the
// tests share it, so both meet the plug-in only at VSTPluginMain and the AEffect record.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/host/module_library.h"
#include "tools/host/vst_events.h"
#include "vst/aeffect.h"

// The transport record a host hands out for audioMasterGetTime. Only hosts build it, so it lives
// here rather than with the plug-in side's definitions; the layout is the interface's.
#pragma pack(push, 8)
struct VstTimeInfo {
  double samplePos;  // of the block being processed, from the start of playback
  double sampleRate;
  double nanoSeconds;
  double ppqPos;  // in quarter notes
  double tempo;   // beats per minute
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};
#pragma pack(pop)
static_assert(sizeof(VstTimeInfo) == 88, "plug-ins compiled elsewhere read this layout");

enum VstTimeInfoFlags : int32_t {
  kVstTransportChanged = 1 << 0,
  kVstTransportPlaying = 1 << 1,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
};

// One loaded plug-in library. It must outlive every HostedEffect created from it. The entry point
// is VSTPluginMain, or main in a library that exports only that older name.
class PluginModule {
 public:
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  bool ok() const { return entry_ != nullptr; }
  const std::string& error() const { return error_; }  // one line, names the file
  VstPluginMainProc entry() const { return entry_; }
  // Whether the entry point was found only under its older name, main.
  bool usesLegacyEntry() const { return usesLegacyEntry_; }

 private:
  ModuleLibrary library_;
  VstPluginMainProc entry_ = nullptr;
  bool usesLegacyEntry_ = false;
  std::string error_;
};

// One instance created through the module's entry point.
//
// The audio-side calls (sendMidi, process, renderStereo) allocate nothing once the buffers are
// sized: start() sizes them for its block size, reserveEvents() for longer event lists. They may
// run on another thread than dispatch(), as a host's audio thread does.
class HostedEffect {
 public:
  // hostVersion is the answer to audioMasterVersion; 0 makes a conforming plug-in refuse.
  explicit HostedEffect(const PluginModule& module, intptr_t hostVersion = kVstVersion);
  ~HostedEffect();  // suspends and closes the effect
  HostedEffect(const HostedEffect&) = delete;
  HostedEffect& operator=(const HostedEffect&) = delete;

  bool ok() const { return effect_ != nullptr; }
  const std::string& error() const { return error_; }  // why ok() is false
  AEffect* effect() const { return effect_; }

  intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);

  // effOpen, the sample rate and block size, then resume, as hosts do before playing.
  void start(float sampleRate, int32_t blockSize);
  void suspend();
  void resume();

  // The answers the host callback gives to audioMasterGetSampleRate and audioMasterGetBlockSize;
  // start() sets them too.
  void setHostTiming(float sampleRate, int32_t blockSize);

  // What audioMasterGetTime reports: a 4/4 transport at this tempo, playing or stopped, whose
  // position counts the frames processed so far. Set it while no block is being processed. The
  // default is playing at 120 beats per minute.
  void setTransport(double tempo, bool playing);
  const VstTimeInfo& timeInfo() const { return timeInfo_; }

  // Makes room for event lists of up to count messages, so later lists that size need no memory.
  void reserveEvents(size_t count);

  // Sends the messages through effProcessEvents as one event list. Answers the plug-in's reply.
  intptr_t sendMidi(const std::vector<MidiMessage>& messages);
  intptr_t sendMidi(const MidiMessage* messages, size_t count);

  // processReplacing into the given channel buffers (numOutputs of them, frames each). The inputs
  // the plug-in announces are handed silent buffers.
  void process(float** outputs, int32_t frames);

  // Renders frames of stereo audio into left and right in blocks of at most blockSize; a
  // non-positive blockSize renders nothing. Outputs beyond the second go to scratch buffers; a
  // single-output plug-in is copied to both sides. Samples the plug-in leaves alone (while it is
  // suspended, say) keep what the caller put there.
  void renderStereo(float* left, float* right, int32_t frames, int32_t blockSize);

  std::string programName();
  std::string programNameIndexed(int32_t index);
  void setProgram(int32_t program);

  // What the plug-in told the host about parameters it changed on its own, in order: gestures
  // (audioMasterBeginEdit, audioMasterEndEdit), new values (audioMasterAutomate) and requests to
  // read every parameter again (audioMasterUpdateDisplay).
  struct ParameterNews {
    int32_t opcode;
    int32_t index;
    float value;
  };
  std::vector<ParameterNews> parameterNews() const;
  void clearParameterNews();
  // Answers each audioMasterAutomate by setting the announced value again from inside the call,
  // as some hosts do.
  void setEchoAutomation(bool echo) { echoAutomation_ = echo; }

  // How often the plug-in has called the host callback, with one request or with any.
  int32_t hostCalls(int32_t opcode) const;
  int32_t hostCallsTotal() const { return hostCallsTotal_.load(std::memory_order_relaxed); }

 private:
  static intptr_t VST_CALL hostCallback(AEffect* effect, int32_t opcode, int32_t index,
                                        intptr_t value, void* ptr, float opt);
  intptr_t answerHost(int32_t opcode, int32_t index, void* ptr, float opt);
  void updateTimeInfo();
  void sizeAudioBuffers(int32_t frames);

  static constexpr size_t kCountedOpcodes = 64;

  AEffect* effect_ = nullptr;
  intptr_t hostVersion_;
  std::atomic<float> sampleRate_;
  std::atomic<int32_t> blockSize_;
  std::string error_;
  VstEventList events_;
  std::vector<float> silentInput_;
  std::vector<float*> inputPointers_;
  std::vector<float*> outputPointers_;
  std::vector<float> spareOutputs_;  // outputs beyond the second, blockSize frames each
  std::array<std::atomic<int32_t>, kCountedOpcodes> hostCalls_{};
  std::atomic<int32_t> hostCallsTotal_{0};
  mutable std::mutex newsLock_;  // the editor's thread reports, a test's thread reads
  std::vector<ParameterNews> news_;
  std::atomic<bool> echoAutomation_{false};
  // Written by the constructor, start() and setTransport(), then before each block on the thread
  // that processes it, which is where plug-ins ask; setHostTiming() reaches it with the next block.
  VstTimeInfo timeInfo_{};
  double tempo_;
  bool playing_ = true;
  int64_t framesProcessed_ = 0;
};
