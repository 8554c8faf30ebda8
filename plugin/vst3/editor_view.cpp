// The editor view's calls passed on to the door's editor, at its one fixed size.
#include "plugin/vst3/editor_view.h"

#include <cstdint>
#include <cstring>

#include "plugin/vst3/qor_vst3.h"

namespace {

// Embeds the door's editor in the host's window and keeps it idled while it is open. The host sets
// a frame, which on Linux supplies the run loop, then attaches a parent; attaching opens the
// editor and starts the timer, whose ticks reach the editor through one shared idle function.
// Removal, a change of frame and destruction all stop the timer first, and two flags for open and
// timer running let these calls come repeatedly.
constexpr uint64_t kEditorTimerMs = 30;

#if defined(_WIN32)
const char* const kOwnPlatformType = vst3::kPlatformTypeHwnd;
#else
const char* const kOwnPlatformType = vst3::kPlatformTypeX11EmbedWindowId;
#endif

bool isOwnPlatformType(vst3::TextId type) {
  return type != nullptr && std::strcmp(type, kOwnPlatformType) == 0;
}

}  // namespace

qorVst3View::qorVst3View(qorVst3& door, HostedEditor& editor) : door_(door), editor_(editor) {
  door_.addRef();
}

// The door's release comes last: it may be the final reference, and the door owns the editor that
// the steps before it use.
qorVst3View::~qorVst3View() {
  removed();
  setFrame(nullptr);
  door_.viewGone(this);
  door_.release();
}

vst3::Result qorVst3View::queryInterface(const char* iid, void** object) {
  if (object == nullptr) return vst3::kInvalidArgument;
  *object = nullptr;
  // The two bases sit at different addresses, so each answer is cast to its own interface; the
  // unknown interface is answered through the plug view.
  if (vst3::sameUid(iid, vst3::kFUnknownIid) || vst3::sameUid(iid, vst3::kIPlugViewIid))
    *object = static_cast<vst3::IPlugView*>(this);
  else if (vst3::sameUid(iid, vst3::kITimerHandlerIid))
    *object = static_cast<vst3::ITimerHandler*>(this);
  if (*object == nullptr) return vst3::kNoInterface;
  addRef();
  return vst3::kResultOk;
}

uint32_t qorVst3View::addRef() {
  return references_.fetch_add(1) + 1;
}

uint32_t qorVst3View::release() {
  // fetch_sub gives the count before the drop, so 1 leaves 0 and deletes the view; the result is
  // kept in a local because no member may be read after that.
  const uint32_t left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

vst3::Result qorVst3View::isPlatformTypeSupported(vst3::TextId type) {
  return isOwnPlatformType(type) ? vst3::kResultTrue : vst3::kResultFalse;
}

vst3::Result qorVst3View::attached(void* parent, vst3::TextId type) {
  if (open_ || parent == nullptr || !isOwnPlatformType(type)) return vst3::kResultFalse;
#if !defined(_WIN32)
  // Without the host's run loop the editor would never be idled.
  if (runLoop_ == nullptr) return vst3::kResultFalse;
#endif
  if (!editor_.open(parent)) return vst3::kResultFalse;
  // Set before the timer starts, so that removed() closes the editor again if the timer fails.
  open_ = true;
  if (!startIdling()) {
    removed();
    return vst3::kResultFalse;
  }
  return vst3::kResultOk;
}

vst3::Result qorVst3View::removed() {
  // The timer goes before the editor closes, since on Windows it runs on the editor's window.
  stopIdling();
  if (open_) editor_.close();
  open_ = false;
  return vst3::kResultOk;
}

vst3::Result qorVst3View::getSize(vst3::ViewRect* size) {
  if (size == nullptr) return vst3::kInvalidArgument;
  *size = {0, 0, editor_.width(), editor_.height()};
  return vst3::kResultOk;
}

vst3::Result qorVst3View::onSize(vst3::ViewRect* size) {
  if (size == nullptr) return vst3::kInvalidArgument;
  // Only the extent counts, not the position.
  const bool own =
      size->right - size->left == editor_.width() && size->bottom - size->top == editor_.height();
  return own ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::Result qorVst3View::checkSizeConstraint(vst3::ViewRect* rect) {
  if (rect == nullptr) return vst3::kInvalidArgument;
  // The top left corner stays: at a width of 600, a left of 10 gives a right of 610.
  rect->right = rect->left + editor_.width();
  rect->bottom = rect->top + editor_.height();
  return vst3::kResultTrue;
}

// The frame, and on Linux the run loop it offers, are held until the host takes them back.
vst3::Result qorVst3View::setFrame(vst3::IPlugFrame* frame) {
  if (frame == frame_) return vst3::kResultOk;
  // The timer must be unregistered from the old run loop before that loop is released.
  stopIdling();
  if (runLoop_ != nullptr) runLoop_->release();
  runLoop_ = nullptr;
  frame_ = frame;
  void* loop = nullptr;
  if (frame_ != nullptr &&
      frame_->queryInterface(vst3::kIRunLoopIid.data(), &loop) == vst3::kResultOk)
    runLoop_ = static_cast<vst3::IRunLoop*>(loop);
  if (open_) startIdling();
  return vst3::kResultOk;
}

void qorVst3View::onTimer() {
  idle(this);
}

void qorVst3View::idle(void* context) {
  qorVst3View& self = *static_cast<qorVst3View*>(context);
  if (self.open_) self.editor_.idle();
}

bool qorVst3View::startIdling() {
  if (timerRunning_) return true;
#if defined(_WIN32)
  // The host's message loop, which paints the window and hands it the mouse, idles it too.
  timerRunning_ = windowTimer_.start(editor_.windowHandle(), uint32_t(kEditorTimerMs), &idle, this);
#else
  timerRunning_ =
      runLoop_ != nullptr && runLoop_->registerTimer(this, kEditorTimerMs) == vst3::kResultOk;
#endif
  return timerRunning_;
}

void qorVst3View::stopIdling() {
  if (!timerRunning_) return;
#if defined(_WIN32)
  windowTimer_.stop();
#else
  if (runLoop_ != nullptr) runLoop_->unregisterTimer(this);
#endif
  timerRunning_ = false;
}
