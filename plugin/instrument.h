// The instrument every plug-in format opens a door to. It keeps two engines: the desk, which the
// editor and the hosts' requests change and read on their threads, and the sound, which only the
// audio thread changes while processing runs. Every change the desk makes is sent to the sound
// through a ring drained at the start of each block; what the audio side changes itself (a
// block's parameter events, MIDI controllers) it publishes, and the desk takes it over once the
// sound has caught up with everything the desk sent. No side ever waits for the other, and no
// reader sees half a change. A door translates its format's calls into these and holds no sound
// logic of its own.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/synth_engine.h"
#include "plugin/change_queue.h"
#include "plugin/midi_intake.h"

class Instrument : public MidiSink {
  // The editor's side of the instrument (editor_link.cpp), which holds the desk's turn around
  // its changes and looks, sends its changes on and keeps the memo and the host's view true.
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

  // Audio thread: the sound's values of the parameters named by which's bits, normalised, at
  // their indexes.
  void readParameters(uint32_t which, float* values) noexcept KESTRUNE_AUDIO_THREAD;

  // Audio thread: a parameter value or a program the host sets inside a block (a CLAP parameter
  // event, an LV2 control port), applied to the sound where the block stands. The desk takes it
  // over from what the audio side publishes. playProgram answers whether the program changed.
  void playParameter(int32_t index, float value) noexcept KESTRUNE_AUDIO_THREAD;
  bool playProgram(int32_t program) noexcept KESTRUNE_AUDIO_THREAD;
  // Audio thread: counts the sound's own changes of its patch (MIDI controllers included), so
  // that a door can tell whether an event moved a value.
  uint32_t soundGeneration() const noexcept KESTRUNE_AUDIO_THREAD;
  // Audio thread: the program the sound's patch was chosen as.
  int32_t soundProgram() const noexcept KESTRUNE_AUDIO_THREAD { return sound_.currentProgram; }

  // Releases what the instrument owns: the two engines, then the queue, then the parameter cache.
  // The door calls it before it deletes the editor, whose teardown still reads the engine's window
  // link; the destructor calls it for a door that did not.
  void release();

  // Audio thread: one block, for a door that reads its host's events as it renders. beginBlock
  // names the outputs and applies the desk's changes sent since the last block; renderTo renders up
  // to frame (from the block's start) and applies what is queued for frames up to it, so that what
  // follows meets the engine as every earlier event left it; endBlock renders the rest and applies
  // what is still queued. A door that queues its events before the block renders it by beginBlock
  // and endBlock alone.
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

  // Processing state, rate and block size. While processing is suspended no block runs and the
  // rate and block size reach the sound at once; a host that changes them while processing runs
  // has a sound prepared for them on its thread, which the next block swaps in (notes sounding
  // then end).
  void suspendProcessing() { suspended = true; }
  void resumeProcessing() { suspended = false; }
  bool processingSuspended() const noexcept KESTRUNE_AUDIO_THREAD { return suspended.load(); }
  void changeSampleRate(float rate);
  void changeBlockSize(int32_t frames);

  // Everything from here on is the desk's: called on the main thread or the editor's, or a
  // host's of any kind, each call within the desk's turn, which one caller holds at a time.

  // Programs 0..95; other numbers are refused. A door that keeps the number itself has it written
  // to doorProgram within the same turn.
  void selectProgram(int32_t program, int32_t* doorProgram = nullptr);
  // The program the desk's patch was chosen as, with one the audio side chose taken over; a door
  // may ask on any thread.
  int32_t currentProgram() noexcept KESTRUNE_AUDIO_THREAD;
  // The name of program index, at most the 24 bytes of a name field and a terminator; program 0
  // is the keep slot.
  bool programName(int32_t index, char* text) const;

  // Parameters, for a host that may call on any thread, its audio thread included (a VST 2
  // host's automation): none of the three waits. A change that finds the turn taken is left for
  // its holder to make as it gives the turn back; a value or text asked for then is the one the
  // desk last published. A text is formatted, which the audio thread's rules leave out.
  void changeParameter(int32_t index, float value) noexcept KESTRUNE_AUDIO_THREAD;
  float parameterValue(int32_t index) noexcept KESTRUNE_AUDIO_THREAD;
  // The display text of parameter index, at most limit characters and a terminator.
  void parameterText(int32_t index, char* text, size_t limit) noexcept;

  // The state: the desk's patch, stamped, in a copy the host may read after the call (null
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
  static double nearestStep(double value) noexcept KESTRUNE_AUDIO_THREAD {
    return std::floor(value + 0.5);
  }

  // A text of the host-string table (names and labels), null when there is none.
  const char* hostText(int entry) const;

  // Tells the host through the door's notes that the editor gave parameter index this value (the
  // desk has it already); on the editor's thread, outside every turn.
  void announceEdit(int32_t index, float value);

  // The editor's window, which a door's timer runs beside; main thread.
  void* editorWindow() const { return desk_.editorWindow; }

  // The two engines, for tests and tools that look inside; a door speaks through the methods
  // above. The sound is the audio thread's whenever processing runs.
  SynthEngine& desk() { return desk_; }
  SynthEngine& sound() { return sound_; }

  // How far the sound has followed the desk: the changes sent, those applied, and how often a
  // flood that outran the ring was applied as the desk's whole state instead.
  struct ChangeCounts {
    uint64_t sent;
    uint64_t applied;
    uint64_t resyncs;
  };
  ChangeCounts changeCounts() const {
    return {changesSent_.load(), changesApplied_.load(), resyncs_.load()};
  }

 private:
  class DeskTurn;
  class SoundSink;
  // The desk's state as a resync hands it to the sound, and the sound's as the desk takes it
  // over.
  struct DeskState {
    PatchRecord patch;
    PatchRecord keepSlot;
    uint64_t sequence;
    int32_t program;
    uint8_t bankState;
  };
  struct SoundState {
    PatchRecord patch;
    uint64_t applied;
    int32_t program;
    uint8_t bankState;
  };
  // A sound built for a new rate or block size while processing runs.
  struct PreparedSound {
    EngineState* state;
    float rate;
    int32_t blockSize;
  };
  static constexpr uint32_t kChangeCapacity = 128;

  // The desk's turn: taken (waiting, for a caller that may wait; or once, for one that may not),
  // and given back, making on the way out what callers who found it taken left behind.
  void takeTurn();
  bool tryTurn() noexcept KESTRUNE_AUDIO_THREAD;
  void giveTurn() noexcept KESTRUNE_AUDIO_THREAD;
  // On taking the turn: what the audio side published, once the sound has every change sent.
  void adoptSound() noexcept KESTRUNE_AUDIO_THREAD;
  // On giving it back: the values readers that cannot wait are shown, the state a resync takes.
  void publishDesk() noexcept KESTRUNE_AUDIO_THREAD;
  void makeLateChanges() noexcept KESTRUNE_AUDIO_THREAD;
  // Within the turn: the change sent to the sound.
  void send(ChangeKind kind, int32_t index = 0, float value = 0.0f, const void* record = nullptr,
            int32_t size = 0) noexcept KESTRUNE_AUDIO_THREAD;
  // Audio thread, at a block's start: a prepared sound swapped in, then a resync or the changes.
  void followDesk() noexcept KESTRUNE_AUDIO_THREAD;
  void applyChange(const Change& change) noexcept KESTRUNE_AUDIO_THREAD;
  void publishSound() noexcept KESTRUNE_AUDIO_THREAD;
  void prepareSound(float rate, int32_t blockSize);
  void releasePrepared();

  // Renders frames into the outputs, applying the queued events at their offsets.
  void renderBlock(float** outputs, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;
  // Renders the block from where it stands up to end, applying what is queued before end.
  void renderSpan(int32_t end) noexcept KESTRUNE_AUDIO_THREAD;
  // Applies the queued events now, rendering nothing.
  void applyQueued() noexcept KESTRUNE_AUDIO_THREAD;

  void changeParameterWithin(int32_t index, float value) noexcept KESTRUNE_AUDIO_THREAD;
  static void writeProgram(SynthEngine& engine, int32_t program) noexcept KESTRUNE_AUDIO_THREAD;
  // The one-shot memo of parameterValue and parameterText; both within the turn.
  void makeMemo(int32_t index) noexcept KESTRUNE_AUDIO_THREAD;

  SynthEngine desk_;
  SynthEngine sound_;

  std::atomic_flag deskTurn_;
  // Parameter changes that found the turn taken: the last value of each, and which are waiting.
  std::atomic<float> lateValues_[kParameterCount] = {};
  std::atomic<uint32_t> lateParameters_{0};
  // The desk's values as a reader that finds the turn taken is shown them.
  std::atomic<float> shownValues_[kParameterCount] = {};

  // From the desk to the sound. Once the ring overflows the desk stops sending and publishes its
  // whole state instead, until the sound has taken it (resyncUpTo_ back at 0).
  ChangeRing<Change, kChangeCapacity> changes_;
  std::atomic<uint64_t> changesSent_{0};
  std::atomic<uint64_t> changesApplied_{0};
  std::atomic<uint64_t> resyncs_{0};
  std::atomic<uint64_t> resyncUpTo_{0};
  bool resyncing_ = false;  // the desk's own note that it is publishing instead of sending
  bool deskMoved_ = false;  // within the turn: something the resync state holds changed
  Published<DeskState> deskState_;
  // From the sound to the desk.
  Published<SoundState> soundState_;
  uint32_t adoptedVersion_ = 0;
  bool soundMoved_ = false;           // audio side: publish at the block's end
  uint32_t publishedGeneration_ = 0;  // the controllers' writes the last publication holds
  std::atomic<uint32_t> soundGeneration_{0};
  // A sound prepared on the main thread, and the one it replaced, for the main thread to free.
  std::atomic<PreparedSound*> preparedSound_{nullptr};
  std::atomic<PreparedSound*> retiredSound_{nullptr};

  // The rate and block size the host last set, which a change of the other sizes the sound for
  // again; the main thread's, as the sound's own may be swapped meanwhile.
  float hostRate = 0.0f;
  int32_t hostBlockSize = 0;
  // What saveState hands out: the host copies it after the call, when a parameter change from
  // another thread may already be rewriting the current patch.
  PatchRecord stateCopy = {};
  bool released = false;
  int32_t lastQueriedParam = -1;
  float lastQueriedValue = 0.0f;
  char lastQueriedText[kScratchTextBytes] = {};
  std::atomic<bool> ready{false};
  std::atomic<bool> suspended{true};
  // The block walk's longest sub-block: the sound's block size, which the main thread may change.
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

// Holds the desk's turn for a scope, for a caller that may wait for it.
class Instrument::DeskTurn {
 public:
  explicit DeskTurn(Instrument& instrument) : instrument_(instrument) { instrument_.takeTurn(); }
  ~DeskTurn() { instrument_.giveTurn(); }
  DeskTurn(const DeskTurn&) = delete;
  DeskTurn& operator=(const DeskTurn&) = delete;

 private:
  Instrument& instrument_;
};
