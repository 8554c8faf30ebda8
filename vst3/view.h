// Our own declarations of the VST 3 editor view: the view a controller creates, the host's frame
// around it, and on Linux the host's run loop that carries the view's timers and file
// descriptors.
#pragma once

#include <cstdint>

#include "vst3/base.h"

namespace vst3 {

struct ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

constexpr char kPlatformTypeHwnd[] = "HWND";
constexpr char kPlatformTypeX11EmbedWindowId[] = "X11EmbedWindowID";

struct IPlugFrame;

struct IPlugView : FUnknown {
  virtual Result VST3_CALL isPlatformTypeSupported(TextId type) = 0;
  virtual Result VST3_CALL attached(void* parent, TextId type) = 0;
  virtual Result VST3_CALL removed() = 0;
  virtual Result VST3_CALL onWheel(float distance) = 0;
  virtual Result VST3_CALL onKeyDown(Utf16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual Result VST3_CALL onKeyUp(Utf16 key, int16_t keyCode, int16_t modifiers) = 0;
  virtual Result VST3_CALL getSize(ViewRect* size) = 0;
  virtual Result VST3_CALL onSize(ViewRect* size) = 0;
  virtual Result VST3_CALL onFocus(TBool state) = 0;
  virtual Result VST3_CALL setFrame(IPlugFrame* frame) = 0;
  virtual Result VST3_CALL canResize() = 0;
  virtual Result VST3_CALL checkSizeConstraint(ViewRect* rect) = 0;
};
constexpr Uid kIPlugViewIid = uidOf(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

struct IPlugFrame : FUnknown {
  virtual Result VST3_CALL resizeView(IPlugView* view, ViewRect* size) = 0;
};
constexpr Uid kIPlugFrameIid = uidOf(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

// The host's run loop, reached through the frame, on Linux only.
struct IEventHandler : FUnknown {
  virtual void VST3_CALL onFDIsSet(int descriptor) = 0;
};
constexpr Uid kIEventHandlerIid = uidOf(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

struct ITimerHandler : FUnknown {
  virtual void VST3_CALL onTimer() = 0;
};
constexpr Uid kITimerHandlerIid = uidOf(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

struct IRunLoop : FUnknown {
  virtual Result VST3_CALL registerEventHandler(IEventHandler* handler, int descriptor) = 0;
  virtual Result VST3_CALL unregisterEventHandler(IEventHandler* handler) = 0;
  virtual Result VST3_CALL registerTimer(ITimerHandler* handler, uint64_t milliseconds) = 0;
  virtual Result VST3_CALL unregisterTimer(ITimerHandler* handler) = 0;
};
constexpr Uid kIRunLoopIid = uidOf(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

}  // namespace vst3
