// The instrument every plug-in format opens a door to: the engine with its parameter cache, the
// MIDI queue and the block walk, the busy handshake between the audio thread and the changers on
// the user-interface side, and the host-facing operations with their bookkeeping (the one-shot
// memo, the editor's marks and repaint requests, the state record). A door translates its
// format's calls into these and holds no sound logic of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/synth_engine.h"
#include "plugin/audio_thread.h"
#include "plugin/handshake.h"
#include "plugin/midi_intake.h"

class Instrument {
 public:
  // What a door's format settles before the engine starts: the rate and block size its host
  // starts from.
  struct Settings {
    float sampleRate;
    int32_t blockSize;
  };

  // What the door tells its host of the editor's own changes, so that the host can record them
  // and keep its view of the parameters true. Called on the editor's thread, outside every turn,
  // since a host may call back in.
  class HostNotes {
   public:
    virtual void beginGesture(int32_t index) = 0;
    virtual void editedValue(int32_t index, float value) = 0;
    virtual void endGesture(int32_t index) = 0;
    virtual void parametersMoved() = 0;
    // The editor changed the patch where no parameter shows it (the name, a loaded file, the
    // keep slot, imported envelopes), for a format whose host keeps the state only when told.
    virtual void patchEdited() {}

   protected:
    ~HostNotes() = default;
  };

  explicit Instrument(const Settings& settings);
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Releases what the instrument owns: the engine, then the queue, then the parameter cache. The
  // door calls it before it deletes the editor, whose teardown still reads the engine's window
  // link; the destructor calls it for a door that did not.
  void release();

  // Audio thread: renders frames into the outputs, applying the queued events at their offsets.
  void renderBlock(float** outputs, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;

  // Forgets what the past left sounding and what is queued, as a host's reset or re-activation
  // asks: on the audio thread, or on another while no block runs.
  void resetSound() noexcept KESTRUNE_AUDIO_THREAD;

  // Audio thread: applies the queued events now, rendering nothing, for a door whose host sends
  // more events at one frame than the queue holds, or that must see an event's effect at once.
  void applyQueued() noexcept KESTRUNE_AUDIO_THREAD;
  // Audio thread: the voices of key stop within a few milliseconds (-1 for every channel or key),
  // as a choke asks.
  void silenceNotes(int channel, int key) noexcept KESTRUNE_AUDIO_THREAD;

  // Processing state, rate and block size.
  void suspendProcessing() { suspended = true; }
  void resumeProcessing() { suspended = false; }
  void changeSampleRate(float rate);
  void changeBlockSize(int32_t frames);

  // Programs 0..95; other numbers are refused. A door that keeps the number itself has it written
  // to doorProgram within the same changer's turn.
  void selectProgram(int32_t program, int32_t* doorProgram = nullptr);
  // The name of program index, at most the 24 bytes of a name field and a terminator; program 0
  // is the keep slot.
  bool programName(int32_t index, char* text) const;

  // Parameters; setParameter and parameterValue may be called on the audio thread too.
  void changeParameter(int32_t index, float value);
  // The same without waiting: answers false, changing nothing, while another changer (the
  // editor) holds the turn. For a door that applies parameter changes on the audio thread and can
  // apply a refused one at a later block.
  bool tryChangeParameter(int32_t index, float value);
  float parameterValue(int32_t index);
  // The display text of parameter index, at most limit characters and a terminator.
  void parameterText(int32_t index, char* text, size_t limit);

  // The state: the current patch, stamped, in a copy the host may read after the call (null
  // without an engine), with the program it was chosen as, read in the same turn; and a record
  // given back, answering its size when taken, 0 when refused, with the program it is to count
  // as set in the same turn when taken.
  const PatchRecord* saveState(int32_t* program = nullptr);
  int32_t restoreState(const void* data, int32_t size, const int32_t* program = nullptr);

  // A text of the host-string table (names and labels), null when there is none.
  const char* hostText(int entry) const;

  // Tells the host through the door's notes that the editor gave parameter index this value (the
  // engine has it already); on the editor's thread, outside every turn.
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
  // Set by the door: where the editor's changes are told.
  HostNotes* hostNotes = nullptr;

 private:
  void changeParameterWithin(const ChangerTurn& turn, int32_t index, float value);
  void writeProgram(int32_t program);
  // The one-shot memo of parameterValue and parameterText; both within a changer's turn.
  bool memoHolds(int32_t index) const;
  void makeMemo(int32_t index);
  // SynthEngine::loadPatch inside the audio exclusion; an accepted record drops the memo.
  int32_t loadRecord(const ChangerTurn& turn, const void* data, int32_t size);

  std::atomic_flag interfaceChangers;
  // The rate the host last set, which a block-size change sizes the engine for again.
  float hostRate = 0.0f;
  // What saveState hands out: the host copies it after the call, when a parameter change from
  // another thread may already be rewriting the current patch.
  PatchRecord stateCopy = {};
  bool released = false;
};
