// The program's window: opened with the editor's size below the strip, the editor idled with the
// window, and both closed before the instrument goes.
#include "plugin/standalone/program_window.h"

#include <cstring>

#include "plugin/editor_link.h"
#include "plugin/instrument.h"
#include "plugin/standalone/icon_pixels.h"
#include "plugin/standalone/program_strip.h"

namespace {

const char kTitle[] = "Kestrune";
const char kClassName[] = "kestrune";

}  // namespace

ProgramWindow::ProgramWindow(Instrument& instrument) : instrument_(instrument) {}

std::unique_ptr<ProgramWindow> ProgramWindow::open(Instrument& instrument) {
  std::unique_ptr<ProgramWindow> shown(new ProgramWindow(instrument));
  shown->editor_ = createLinkedEditor(instrument);
  if (shown->editor_ == nullptr) return nullptr;
  shown->width_ = shown->editor_->width();
  shown->window_ = createTopWindow(kTitle, kClassName, shown->width_, kStripHeight,
                                   shown->editor_->height(), *shown);
  if (shown->window_ == nullptr) return nullptr;
  shown->window_->setIcon(kIconPixels, kIconSize);
  shown->editor_->open(shown->window_->area());
  return shown;
}

ProgramWindow::~ProgramWindow() {
  if (editor_ != nullptr) {
    editor_->close();
    editor_.reset();
  }
  window_.reset();
}

bool ProgramWindow::idle() {
  selected_ = false;
  char name[kPatchNameBytes + 1];
  const int32_t program = instrument_.currentProgram();
  instrument_.programName(program, name);
  if (program != shownProgram_ || std::strcmp(name, shownName_) != 0) window_->invalidateStrip();
  window_->processEvents();
  editor_->idle();
  return selected_;
}

bool ProgramWindow::closed() const {
  return window_->closed();
}

void ProgramWindow::paintStrip(Canvas& back) {
  shownProgram_ = instrument_.currentProgram();
  instrument_.programName(shownProgram_, shownName_);
  paintProgramStrip(back, width_, shownProgram_, shownName_);
}

void ProgramWindow::stripMouse(WindowMessage message, int x, int y) {
  if (message != MsgPress) return;
  const StripButton button = stripButtonAt(x, y);
  if (button == StripButton::None) return;
  instrument_.selectProgram(steppedProgram(instrument_.currentProgram(), button));
  selected_ = true;
  window_->invalidateStrip();
}
