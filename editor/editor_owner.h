// What the editor needs from the instrument that owns it, without knowing its door: whether
// construction has finished, the bracket around every change and look at its engine, and word of
// each change, for an owner whose engine is not the one that sounds.
#pragma once

#include <cstdint>

#include "engine/patch_record.h"

class EditorOwner {
 public:
  virtual ~EditorOwner() = default;

  virtual bool ready() const = 0;

  // Brackets a change of the engine: host requests on other threads wait. Inside it, call the
  // engine directly and say what changed (below); a change or look begun inside joins it.
  virtual void beginChange() = 0;
  virtual void endChange() = 0;

  // Brackets a look at what host requests on other threads change (the patch, the parameter
  // cache, the controls and their marks, the repaint count): they wait meanwhile. Held only to
  // copy or read, never to draw, and no change begins inside it. Inside a change it adds nothing.
  virtual void beginLook() = 0;
  virtual void endLook() = 0;

  // What a change did to the engine, said inside its bracket, right after: a parameter written
  // with the value the engine was given, a record loaded from the bytes given, the keep slot
  // taken from the patch, the envelopes or the name replaced in the patch.
  virtual void parameterWritten(int32_t /*param*/, float /*value*/) {}
  virtual void recordLoaded(const PatchRecord& /*record*/, int32_t /*size*/) {}
  virtual void keepSlotWritten() {}
  virtual void envelopesWritten() {}
  virtual void nameWritten() {}

  // The patch changed under the host's feet (a knob, a loaded file): answers the host had
  // prepared are no longer true. Called inside the change bracket, where no host request can be
  // preparing one.
  virtual void patchChanged() = 0;

  // What the host hears of the editor's own changes, so that it can record automation and keep
  // its view of the parameters true: a gesture around a drag, each new value, and that a change
  // moved several parameters at once. Called outside every change and look, since the host may
  // call back in.
  virtual void beginGesture(int32_t /*param*/) {}
  virtual void parameterEdited(int32_t /*param*/, float /*value*/) {}
  virtual void endGesture(int32_t /*param*/) {}
  virtual void parametersMoved() {}
  // The patch changed beyond what the parameters show (its name, a loaded file, the keep slot,
  // imported envelopes); outside every change and look, like the notes above.
  virtual void patchEdited() {}
};

// Holds the owner's look for a scope.
class EngineLook {
 public:
  explicit EngineLook(EditorOwner& owner) : owner_(owner) { owner_.beginLook(); }
  ~EngineLook() { owner_.endLook(); }
  EngineLook(const EngineLook&) = delete;
  EngineLook& operator=(const EngineLook&) = delete;

 private:
  EditorOwner& owner_;
};

// Holds the owner's change bracket for a scope.
class EngineChange {
 public:
  explicit EngineChange(EditorOwner& owner) : owner_(owner) { owner_.beginChange(); }
  ~EngineChange() { owner_.endChange(); }
  EngineChange(const EngineChange&) = delete;
  EngineChange& operator=(const EngineChange&) = delete;

 private:
  EditorOwner& owner_;
};
