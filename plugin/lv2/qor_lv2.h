// The LV2 door: one plug-in instance over the shared instrument. It reads the host's ports and
// atom events into the instrument's operations, keeps the state as the patch record and the
// program number, and tells the UI attached to it what the editor changes.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>

#include "plugin/instrument.h"
#include "plugin/lv2/lv2_ports.h"

// Where the editor's changes go: the UI's port writes, on the UI's thread.
class Lv2PortWriter {
 public:
  virtual void writeControl(int32_t index, float value) = 0;
  virtual void touchControl(int32_t index, bool grabbed) = 0;

 protected:
  ~Lv2PortWriter() = default;
};

class qorLv2 final : private Instrument::EditorReports {
 public:
  // Null when the host offers no urid:map, which the plug-in requires.
  static qorLv2* create(double sampleRate, const LV2_Feature* const* features);
  ~qorLv2();

  Instrument& instrument() { return instrument_; }

  void connectPort(uint32_t port, void* data);
  void activate();
  void deactivate();
  void run(uint32_t frames) noexcept KESTRUNE_AUDIO_THREAD;

  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  // The UI attached to the instance, or null; on the UI's thread.
  void attachWriter(Lv2PortWriter* writer) { writer_ = writer; }
  // A control port's new value as the host tells the UI of it, on the UI's thread: applied at
  // once, so that the editor shows it also while no block runs, and not again by the next block.
  void portChanged(uint32_t port, float v);

  // A control port's value in display units, clamped to the port's range and whole for a stepped
  // parameter; false when v is no finite number.
  static bool portValue(int32_t index, float v, float& value) noexcept KESTRUNE_AUDIO_THREAD;

 private:
  struct Urids {
    LV2_URID sequence, chunk, integer, frameTime, beatTime, midiEvent, patch, program, ports,
        object, stateChanged;
  };

  qorLv2(float sampleRate, int32_t blockSize, uint32_t sequenceBytes, const Urids& urids);

  // The control ports that moved since the last block, each applied once.
  void applyControls() noexcept KESTRUNE_AUDIO_THREAD;
  // Whether a control port's value is a change to apply; within portsTurn_.
  bool portMoved(int32_t index, float value) noexcept KESTRUNE_AUDIO_THREAD;
  // Renders the block, applying the input sequence's MIDI events at their frames.
  void play(float* left, float* right, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;
  // The notify port's sequence for this block: empty, or the one notice that the state changed.
  void notify() noexcept KESTRUNE_AUDIO_THREAD;

  void beginGesture(int32_t index) override;
  void editedValue(int32_t index, float value) override;
  void endGesture(int32_t index) override;
  void parametersMoved() override;
  void patchEdited() override;

  Instrument instrument_;
  Urids urids_;
  const LV2_Atom_Sequence* midiIn_ = nullptr;
  float* outputs_[2] = {};
  const float* controls_[kParameterCount] = {};
  // The value each control port had when last applied, in display units: a port that still holds
  // it changes nothing, whatever the editor, a controller, an envelope set or a state made of the
  // parameter since. Kept in the state, so that the ports a host sets back to what it saved
  // change nothing. Shared by the block and the UI's port events.
  std::atomic<float> applied_[kParameterCount];
  // Held while applied_ and the patch must change together (a state saved or restored, a port
  // event from the UI), so that a block never applies a port between the two. The block only
  // tries it, and applies its ports at a later block when it is held.
  std::atomic_flag portsTurn_;
  // What each port was applied at before the last restore, until the port moves: a host that
  // restores the state but leaves its ports as they were changes nothing either. NaN once the port
  // has moved. Within portsTurn_.
  float restoredOver_[kParameterCount];
  LV2_Atom_Sequence* notifyOut_ = nullptr;
  // The editor changed the patch beyond the ports since the last notice.
  std::atomic<bool> stateEdited_{false};
  Lv2PortWriter* writer_ = nullptr;
};
