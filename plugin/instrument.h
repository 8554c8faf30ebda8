// The instrument every plug-in format opens a door to: the engine with its parameter cache, the
// MIDI queue and the block walk, the busy handshake between the audio thread and the changers on
// the user-interface side, and the host-facing operations with their bookkeeping (the one-shot
// memo, the editor's marks and repaint requests, the state record). A door translates its
// format's calls into these and holds no sound logic of its own.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/synth_engine.h"
#include "plugin/handshake.h"
#include "plugin/handshake_wait.h"
#include "plugin/midi_intake.h"

class Instrument : public MidiSink {
  // The editor's side of the instrument (editor_link.cpp), which brackets its changes and keeps
  // the memo and the host's view of them true.
  friend class InstrumentLink;

 public:
  // What a door's format settles before the engine starts: the rate and block size its host
  // starts from.
  struct Settings {
    float sampleRate;
    int32_t blockSize;
    // The events one block may queue before the rest is applied where it stands.
    int32_t queueCapacity = kDefaultQueueCapacity;
  };

  // What the door tells its host of the editor's own changes, so that the host can record them
  // and keep its view of the parameters true. Called on the editor's thread, outside every turn,
  // since a host may call back in.
  class EditorReports {
   public:
    virtual void beginGesture(int32_t index) = 0;
    virtual void editedValue(int32_t index, float value) = 0;
    virtual void endGesture(int32_t index) = 0;
    virtual void parametersMoved() = 0;
    // The editor changed the patch where no parameter shows it (the name, a loaded file, the
    // keep slot, imported envelopes), for a format whose host keeps the state only when told.
    virtual void patchEdited() {}

   protected:
    ~EditorReports() = default;
  };

  explicit Instrument(const Settings& settings);
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // The door is built: its reports of the editor's changes go to reports (null for none), and
  // the editor may start working.
  void open(EditorReports* reports);

  // Audio thread: the values of the parameters named by which's bits, normalised, at their
  // indexes; beside no change of the patch from another thread.
  void readParameters(uint32_t which, float* values) noexcept KESTRUNE_AUDIO_THREAD;

  // Releases what the instrument owns: the engine, then the queue, then the parameter cache. The
  // door calls it before it deletes the editor, whose teardown still reads the engine's window
  // link; the destructor calls it for a door that did not.
  void release();

  // Audio thread: one block, for a door that reads its host's events as it renders. beginBlock
  // names the outputs; renderTo renders up to frame (from the block's start) and applies what is
  // queued for frames up to it, so that what follows meets the engine as every earlier event left
  // it; endBlock renders the rest and applies what is still queued. A door that queues its
  // events before the block renders it by beginBlock and endBlock alone.
  void beginBlock(float* const* outputs, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;
  void renderTo(int32_t frame) noexcept KESTRUNE_AUDIO_THREAD;
  void endBlock() noexcept KESTRUNE_AUDIO_THREAD;

  // Audio thread: a MIDI message at frame of the block (of the coming one outside a block), in
  // the order they come; one before the walk's position is placed there. Nothing is ever lost: a
  // message that finds the queue full has the block rendered up to its frame and what is queued
  // applied first, which is exact; outside a block what is queued is applied at the block's start.
  // Dropped only while processing is suspended, as nothing would apply it before the resumption,
  // which forgets what sounded.
  void queueMidi(int32_t frame, uint8_t status, uint8_t data1,
                 uint8_t data2) noexcept KESTRUNE_AUDIO_THREAD override;

  // Forgets what the past left sounding and what is queued, as a host's reset or re-activation
  // asks: on the audio thread, or on another while no block runs.
  void resetSound() noexcept KESTRUNE_AUDIO_THREAD;

  // Audio thread: the voices of key stop within a few milliseconds (-1 for every channel or key),
  // as a choke asks.
  void silenceNotes(int channel, int key) noexcept KESTRUNE_AUDIO_THREAD;

  // Processing state, rate and block size.
  void suspendProcessing() { suspended = true; }
  void resumeProcessing() { suspended = false; }
  bool processingSuspended() const noexcept KESTRUNE_AUDIO_THREAD { return suspended.load(); }
  void changeSampleRate(float rate);
  void changeBlockSize(int32_t frames);

  // Programs 0..95; other numbers are refused. A door that keeps the number itself has it written
  // to doorProgram within the same changer's turn.
  void selectProgram(int32_t program, int32_t* doorProgram = nullptr);
  // The program the patch was chosen as; a door may read it on the audio thread too.
  int32_t currentProgram() const noexcept KESTRUNE_AUDIO_THREAD;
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

  // The parameter listing for a format whose values are the fields' own (the display units): the
  // unit as a text shows it (the label without its brackets), the range (the field at 0 and at
  // 1), whether the steps have names; the name, group, default and stepping are the table's
  // (engine/parameters.h).
  static std::string_view parameterUnit(int32_t index);
  static double parameterLowest(int32_t index);
  static double parameterHighest(int32_t index);
  static bool parameterNamesSteps(int32_t index);
  // A host's value as parameter index takes it: within the range, the nearest step for a stepped
  // one; false for an unknown index or no number.
  static bool hostField(int32_t index, double value, double& field);
  // A normalised value as the host is shown it. A program may hold a field beyond the range its
  // knob covers (an LPF of 100 kHz): the host is shown the range's nearer end.
  static double shownField(int32_t index, float normalised);
  // The texts both ways: a value's text, its step's name where the steps have names, else the
  // number and its unit, at most capacity - 1 characters and a terminator; and the value of such
  // a text, or of a number with or without the unit. False for what is not a value.
  bool fieldText(int32_t index, double value, char* text, size_t capacity) const;
  bool fieldOfText(int32_t index, const char* text, double& value) const;
  // A number's text, followed by nothing or by spaces and unit.
  static bool numberOfText(const char* text, std::string_view unit, double& number);

  // A host's value of a stepped parameter as every door takes it, already within its range: the
  // nearest step, a half going up, so that one value is one step whichever format sends it.
  static double nearestStep(double value) { return std::floor(value + 0.5); }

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

  SynthEngine engine;
  // The busy handshake's flags.
  std::atomic<bool> audioBusy{false};
  std::atomic<bool> editorBusy{false};

 private:
  // Renders frames into the outputs, applying the queued events at their offsets.
  void renderBlock(float** outputs, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;
  // Renders the block from where it stands up to end, applying what is queued before end.
  void renderSpan(int32_t end) noexcept KESTRUNE_AUDIO_THREAD;
  // Applies the queued events now, rendering nothing.
  void applyQueued() noexcept KESTRUNE_AUDIO_THREAD;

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
  int32_t lastQueriedParam = -1;
  float lastQueriedValue = 0.0f;
  char lastQueriedText[kScratchTextBytes] = {};
  uint32_t lastQueriedGeneration = 0;  // the engine's patch generation the memo was made in
  std::atomic<bool> ready{false};
  std::atomic<bool> suspended{true};
  // The block walk's longest sub-block: the engine's maxBlockSize, which a host that changes the
  // block size without suspending would otherwise have the audio thread read while it changes.
  std::atomic<int32_t> longestSubBlock{0};
  // The value the editor is announcing to the host, while it does.
  static constexpr int32_t kNoEcho = -1;
  std::atomic<int32_t> editorEcho{kNoEcho};
  std::atomic<float> editorEchoValue{0.0f};
  // Where the editor's changes are told, as the door gave it.
  EditorReports* editorReports = nullptr;

  // The queue, its offsets from blockPosition_; the audio thread's alone once processing runs.
  MidiQueueEntry* eventQueue_ = nullptr;
  int32_t eventCount_ = 0;
  int32_t eventCapacity_ = 0;
  // The block being rendered, between beginBlock and endBlock.
  float* blockOutputs_[kMaxAudioChannels] = {};
  int32_t blockFrames_ = 0;
  int32_t blockPosition_ = 0;
  bool inBlock_ = false;
};
