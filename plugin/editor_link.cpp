// What the editor asks of its owner, answered by the instrument: readiness, the desk's turn
// around each change and look, each change sent on to the sound, and dropping the host's
// parameter memo; and the host told of the editor's changes through the instrument's door.
#include "plugin/editor_link.h"

#include <new>

#include "editor/qor_gui.h"
#include "plugin/instrument.h"

// Outside the anonymous namespace: the instrument names it as its friend.
class InstrumentLink final : public EditorOwner {
 public:
  explicit InstrumentLink(Instrument& instrument) : instrument_(instrument) {}
  ~InstrumentLink() override {
    if (held_ > 0) instrument_.giveTurn();
  }
  InstrumentLink(const InstrumentLink&) = delete;
  InstrumentLink& operator=(const InstrumentLink&) = delete;

  bool ready() const override { return instrument_.ready.load(); }

  // The engine the editor works on.
  SynthEngine& desk() { return instrument_.desk_; }

  // The turn is not re-entrant; a change or look begun inside another joins it.
  void beginChange() override { hold(); }
  void endChange() override { letGo(); }
  void beginLook() override { hold(); }
  void endLook() override { letGo(); }

  void parameterWritten(int32_t param, float value) override {
    instrument_.send(ChangeKind::Parameter, param, value);
  }
  void recordLoaded(const PatchRecord& record, int32_t size) override {
    instrument_.send(ChangeKind::Record, -1, 0.0f, &record, size);
  }
  void keepSlotWritten() override { sendPatch(ChangeKind::KeepSlot); }
  void envelopesWritten() override { sendPatch(ChangeKind::Envelopes); }
  void nameWritten() override { sendPatch(ChangeKind::Name); }

  void patchChanged() override { instrument_.lastQueriedParam = -1; }

  void beginGesture(int32_t param) override {
    if (instrument_.editorReports != nullptr) instrument_.editorReports->beginGesture(param);
  }
  void parameterEdited(int32_t param, float value) override {
    instrument_.announceEdit(param, value);
  }
  void endGesture(int32_t param) override {
    if (instrument_.editorReports != nullptr) instrument_.editorReports->endGesture(param);
  }
  void parametersMoved() override {
    if (instrument_.editorReports != nullptr) instrument_.editorReports->parametersMoved();
  }
  void patchEdited() override {
    if (instrument_.editorReports != nullptr) instrument_.editorReports->patchEdited();
  }

 private:
  void hold() {
    if (held_++ == 0) instrument_.takeTurn();
  }
  void letGo() {
    if (held_ > 0 && --held_ == 0) instrument_.giveTurn();
  }
  // The desk's patch after a partial change, of which the sound takes the fields concerned; the
  // keep slot's record for the keep slot.
  void sendPatch(ChangeKind kind) {
    const EngineState* desk = instrument_.desk_.engineState;
    if (desk == nullptr) return;
    instrument_.send(kind, 0, 0.0f, kind == ChangeKind::KeepSlot ? &desk->bank[0] : &desk->patch);
  }

  Instrument& instrument_;
  int held_ = 0;
};

namespace {

// The link is built before the editor that refers to it, and outlives it.
struct LinkHolder {
  explicit LinkHolder(Instrument& instrument) : link(instrument) {}
  InstrumentLink link;
};

class LinkedEditor : private LinkHolder, public qorGui {
 public:
  explicit LinkedEditor(Instrument& instrument)
      : LinkHolder(instrument), qorGui(link, link.desk()) {}
};

}  // namespace

std::unique_ptr<HostedEditor> createLinkedEditor(Instrument& instrument) {
  return std::unique_ptr<HostedEditor>(new (std::nothrow) LinkedEditor(instrument));
}
