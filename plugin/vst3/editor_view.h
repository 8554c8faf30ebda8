// The VST 3 door's editor view: the window a host embeds (an X11 window id, an HWND on Windows),
// held by the host as a counted view over the door's editor, and idled by the host's run loop on
// Linux, by a timer on the editor's own window on Windows.
#pragma once

#include <atomic>
#include <cstdint>

#include "editor/hosted_editor.h"
#include "vst3/view.h"
#if defined(_WIN32)
#include "plugin/clap/window_timer.h"
#endif

class qorVst3;

class qorVst3View final : public vst3::IPlugView, public vst3::ITimerHandler {
 public:
  // The door is kept alive as long as the view; editor is the door's, and outlives the view.
  qorVst3View(qorVst3& door, HostedEditor& editor);
  ~qorVst3View();
  qorVst3View(const qorVst3View&) = delete;
  qorVst3View& operator=(const qorVst3View&) = delete;

  vst3::Result VST3_CALL queryInterface(const char* iid, void** object) override;
  uint32_t VST3_CALL addRef() override;
  uint32_t VST3_CALL release() override;

  vst3::Result VST3_CALL isPlatformTypeSupported(vst3::TextId type) override;
  vst3::Result VST3_CALL attached(void* parent, vst3::TextId type) override;
  vst3::Result VST3_CALL removed() override;
  vst3::Result VST3_CALL onWheel(float /*distance*/) override { return vst3::kResultFalse; }
  vst3::Result VST3_CALL onKeyDown(vst3::Utf16 /*key*/, int16_t /*keyCode*/,
                                   int16_t /*modifiers*/) override {
    return vst3::kResultFalse;
  }
  vst3::Result VST3_CALL onKeyUp(vst3::Utf16 /*key*/, int16_t /*keyCode*/,
                                 int16_t /*modifiers*/) override {
    return vst3::kResultFalse;
  }
  vst3::Result VST3_CALL getSize(vst3::ViewRect* size) override;
  vst3::Result VST3_CALL onSize(vst3::ViewRect* size) override;
  vst3::Result VST3_CALL onFocus(vst3::TBool /*state*/) override { return vst3::kResultOk; }
  vst3::Result VST3_CALL setFrame(vst3::IPlugFrame* frame) override;
  vst3::Result VST3_CALL canResize() override { return vst3::kResultFalse; }
  vst3::Result VST3_CALL checkSizeConstraint(vst3::ViewRect* rect) override;

  void VST3_CALL onTimer() override;

 private:
  bool startIdling();
  void stopIdling();
  static void idle(void* context);

  std::atomic<uint32_t> references_{1};
  qorVst3& door_;
  HostedEditor& editor_;
  vst3::IPlugFrame* frame_ = nullptr;
  vst3::IRunLoop* runLoop_ = nullptr;
  bool timerRunning_ = false;
  bool open_ = false;
#if defined(_WIN32)
  WindowTimer windowTimer_;
#endif
};
