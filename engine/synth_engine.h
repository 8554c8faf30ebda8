// The engine object the instrument holds by value, built for a rate and block size: the MIDI
// channel state, the editor links and the owning pointer to the engine's heap state. Every engine
// operation is a member here; the instrument, the editor and persistence reach the sound only
// through them. What a plug-in format tells its host about the instrument is its door's.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/audio_thread.h"
#include "engine/engine_state.h"
#include "engine/midi_channel.h"

constexpr int kModulePathBytes = 260;
constexpr int kScratchTextBytes = 44;  // room for any parameter's display text
// The texts the host reads, in one table: the effect's names, then each parameter's name and
// label.
enum HostStringEntry : int {
  HostEffectName = 0,
  HostVendor = 1,
  HostProduct = 2,
  HostFirstParameterName = 3,
  HostFirstParameterLabel = 4,
};
constexpr int kHostStringsPerParameter = 2;
constexpr int kHostStringCount =
    HostFirstParameterName + kHostStringsPerParameter * kParameterCount;
constexpr const char* kEffectName = "qor006(Kestrune)";
constexpr const char* kVendorName = "Qorvane";
constexpr const char* kProductName = "Kestrune";
constexpr int kMaxAudioChannels = 16;
// The engine renders a stereo pair.
constexpr int kEngineOutputCount = 2;

class SynthEngine;
using CommandCallback = void (*)(SynthEngine* engine, int32_t command, int32_t code);

// The process-wide texts: effect name, vendor, product, then name and label of each parameter.
extern const char* const* const kHostStrings;

// Effect name, vendor and product, then the names of wave types 1..5.
constexpr int kWaveTypeTextCount = 8;
extern const char* const kWaveTypeTexts[kWaveTypeTextCount];

class SynthEngine {
 public:
  // Lifecycle: the state block, the tables and buffers sized for the rate and block size, the
  // bank copied and program 0 selected. Without the memory for its state the engine stays silent
  // and changes nothing.
  SynthEngine(float rate, int32_t blockSize);
  ~SynthEngine() { shutdown(); }
  SynthEngine(const SynthEngine&) = delete;
  SynthEngine& operator=(const SynthEngine&) = delete;
  void setSampleRate(float rate, int32_t blockSize);
  // Releases the state block early, for an owner whose editor must outlive the sound; the
  // engine is then silent as if its state had never been had.
  void shutdown();
  // Hands the state block over, leaving the engine without one, for an owner that prepares a
  // state on one thread for an engine another thread plays; and takes such a block in exchange
  // for its own, with the rate and block size it was built for (the channels stay).
  EngineState* detachState();
  void exchangeState(EngineState*& state, float& rate, int32_t& blockSize) KESTRUNE_AUDIO_THREAD;
  // Frees a state block with everything it owns.
  static void releaseState(EngineState* state);

  int32_t currentProgram = 0;
  // The library file the engine was loaded from, where the editor's developer commands look;
  // null for none.
  char* modulePath = nullptr;
  char scratchText[kScratchTextBytes] = {};
  const char* const* hostStrings = nullptr;

  float sampleRate = 0.0f;
  float inverseSampleRate = 0.0f;
  int32_t maxBlockSize = 0;
  MidiChannelState channels[kMidiChannelCount] = {};
  float* paramValues = nullptr;
  // Counts the writes of the patch MIDI controllers make, so that the owner can tell an event
  // moved a value.
  std::atomic<uint32_t> patchGeneration{0};

  // Editor links.
  EngineState* engineState = nullptr;
  void* editorWindow = nullptr;
  int32_t editorWidth = 0;
  int32_t editorHeight = 0;
  float editorScale = 0.0f;
  ControlNode* controlList = nullptr;
  CommandCallback commandCallback = nullptr;
  void* editorContext = nullptr;  // the command handler's way back to the editor that set it
  int32_t updateCounter = 0;
  // Host requests that changed what the editor shows ask for one repaint at the editor's next
  // idle, however many of them came.
  std::atomic<bool> repaintAtIdle{false};
  // Counts the patches replaced from outside the editor (programs, loaded chunks), so that an
  // edit begun on the old patch is not committed into the new one.
  std::atomic<uint32_t> patchReplacements{0};
  uint32_t editorLineColour = 0;
  uint32_t editorBackColour = 0;
  char droppedFile[kModulePathBytes] = {};  // the last file dropped on a command control

  // The changes of the patch run on whichever thread owns the engine, the audio thread
  // included: they allocate nothing and never wait.

  // The frequency of each key: a tuning's (0 for a key it leaves silent), or with null the
  // twelve equal steps every engine starts with, to the bit.
  void tuneKeys(const double* frequencies) KESTRUNE_AUDIO_THREAD;
  // The frequency of key under the twelve equal steps from A4 = 440 Hz, as the engine plays it.
  static double standardKeyFrequency(int key);

  // Programs: 0..95 select, -1 rebuilds everything from the current patch.
  void setProgram(int32_t program) KESTRUNE_AUDIO_THREAD;
  void rebuildTables(int groups) KESTRUNE_AUDIO_THREAD;
  void showWaveType(int type) KESTRUNE_AUDIO_THREAD;

  // Parameters: normalised values 0..1 at the boundary; text receives the display text and
  // must hold kScratchTextBytes. Indexes outside 0..23 change nothing and read 0 and "".
  void setParameter(int32_t index, float value) KESTRUNE_AUDIO_THREAD;
  float getParameter(int32_t index, char* text) const;
  // The value alone, as getParameter answers it.
  float parameterValue(int32_t index) const KESTRUNE_AUDIO_THREAD;
  // The parameter cache: every parameter, or those named by the bits of which (bit i for
  // parameter i), read into paramValues.
  void refreshParameterCache() KESTRUNE_AUDIO_THREAD;
  void rereadParameters(uint32_t which) KESTRUNE_AUDIO_THREAD;
  // Marks every control that shows parameter index for redraw.
  void markParameterControls(int32_t index) KESTRUNE_AUDIO_THREAD;
  // Marks what the editor shows of the parameters named by which's bits, as writing them would,
  // for a patch that changed by other means (taken over from another engine).
  void showParametersMoved(uint32_t which) KESTRUNE_AUDIO_THREAD;

  // State chunks and patch files: the same 240 bytes with an identification header.
  void stampChunkHeader();
  int32_t loadPatch(const void* data, int32_t size) KESTRUNE_AUDIO_THREAD;

  // Audio thread.
  int midiEvent(int16_t status, int16_t data1, int16_t data2) KESTRUNE_AUDIO_THREAD;
  // Forgets everything the past left sounding, as a fresh engine starts: every voice idle, every
  // key and the pedal up, the filters', the chorus line's and the ramps' memory gone. The
  // controllers' settings (volume, pan, bend range) stay.
  void clearSound() KESTRUNE_AUDIO_THREAD;
  // Stops the voices of key (every key for -1) within a few milliseconds, as a choke asks, and
  // forgets that channel's (every channel's for -1) hold and pedal hold of the key, so that no
  // later release or pedal refers to it.
  void silenceNote(int channel, int key) KESTRUNE_AUDIO_THREAD;
  int render(float** outputs, int32_t count) KESTRUNE_AUDIO_THREAD;

 private:
  // What the editor shows of a parameter write and of a rebuild (control_marks.cpp).
  void markWritten(int32_t index) KESTRUNE_AUDIO_THREAD;
  // Each key's step through the wavetable at the present rate.
  void stepKeys() KESTRUNE_AUDIO_THREAD;
  void showRebuilt(int groups) KESTRUNE_AUDIO_THREAD;
  void renderPiece(float* left, float* right, int32_t count) KESTRUNE_AUDIO_THREAD;
  void startVoice(Voice& voice, int note, int velocity) KESTRUNE_AUDIO_THREAD;
  void aimRamp(Ramp& ramp, float target) const KESTRUNE_AUDIO_THREAD;
};

// The patch field controller 20 (the modulation level) or 21 (the attack) writes for value 0..127.
int8_t controllerFieldValue(int controller, int value) KESTRUNE_AUDIO_THREAD;

// The other parameters a write of parameter index moves with it, one bit each: choosing an
// envelope set re-seeds the three pitch values.
uint32_t parametersMovedWith(int32_t index) KESTRUNE_AUDIO_THREAD;

// The three pitch values from the patch's pitch envelope, as choosing an envelope set sets them.
void seedPitchValues(PatchRecord& patch) KESTRUNE_AUDIO_THREAD;

// The built-in bank, in program order.
extern const PatchRecord kBuiltinBank[kProgramCount];
