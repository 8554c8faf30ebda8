// The window timer on Win32: a system timer on the window, its id the timer object itself, so
// that the procedure finds its way back without a table.
#include <windows.h>

#include "plugin/clap/window_timer.h"

namespace {

void CALLBACK timerProcedure(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  reinterpret_cast<const WindowTimer*>(id)->fire();
}

}  // namespace

bool WindowTimer::start(void* window, uint32_t periodMs, Tick tick, void* context) {
  stop();
  if (window == nullptr || tick == nullptr) return false;
  tick_ = tick;
  context_ = context;
  if (SetTimer(static_cast<HWND>(window), reinterpret_cast<UINT_PTR>(this), periodMs,
               &timerProcedure) == 0) {
    tick_ = nullptr;
    context_ = nullptr;
    return false;
  }
  window_ = window;
  return true;
}

void WindowTimer::stop() {
  // A window the host destroyed first took its timers with it.
  if (window_ != nullptr && IsWindow(static_cast<HWND>(window_)))
    KillTimer(static_cast<HWND>(window_), reinterpret_cast<UINT_PTR>(this));
  window_ = nullptr;
  tick_ = nullptr;
  context_ = nullptr;
}
