// What the editor asks of its owner, answered by the instrument: readiness, the user-interface
// side of the busy handshake around each change, the changers' turn around each look, and
// dropping the host's parameter memo; and the host told of the editor's changes through the
// instrument's door.
#include "plugin/editor_link.h"

#include <new>

#include "editor/qor_gui.h"
#include "plugin/instrument.h"

// Outside the anonymous namespace: the instrument names it as its friend.
class InstrumentLink final : public EditorOwner {
 public:
  explicit InstrumentLink(Instrument& instrument) : instrument_(instrument) {}
  ~InstrumentLink() override {
    if (depth_ > 0) {
      depth_ = 1;
      endChange();
    }
    if (looking_ > 0) {
      looking_ = 1;
      endLook();
    }
  }
  InstrumentLink(const InstrumentLink&) = delete;
  InstrumentLink& operator=(const InstrumentLink&) = delete;

  bool ready() const override { return instrument_.ready.load(); }

  // The handshake itself is not re-entrant; a change begun inside another joins it.
  void beginChange() override {
    if (depth_++ > 0) return;
    // The handshake object can be neither copied nor moved; it is made in place from the
    // instrument's answer and lives until the outermost endChange.
    ::new (static_cast<void*>(side_)) InterfaceSide(instrument_.interfaceSide());
  }
  void endChange() override {
    if (depth_ == 0 || --depth_ > 0) return;
    std::launder(reinterpret_cast<InterfaceSide*>(side_))->~InterfaceSide();
  }

  // A look inside a change already holds the changers' turn, which is not re-entrant.
  void beginLook() override {
    if (depth_ > 0 || looking_++ > 0) return;
    ::new (static_cast<void*>(turn_)) ChangerTurn(instrument_.changerTurn());
  }
  void endLook() override {
    if (depth_ > 0 || looking_ == 0 || --looking_ > 0) return;
    std::launder(reinterpret_cast<ChangerTurn*>(turn_))->~ChangerTurn();
  }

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
  Instrument& instrument_;
  alignas(InterfaceSide) unsigned char side_[sizeof(InterfaceSide)];
  alignas(ChangerTurn) unsigned char turn_[sizeof(ChangerTurn)];
  int depth_ = 0;
  int looking_ = 0;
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
      : LinkHolder(instrument), qorGui(link, instrument.engine) {}
};

}  // namespace

std::unique_ptr<HostedEditor> createLinkedEditor(Instrument& instrument) {
  return std::unique_ptr<HostedEditor>(new (std::nothrow) LinkedEditor(instrument));
}
