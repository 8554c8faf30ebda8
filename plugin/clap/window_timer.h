// A timer on the editor's own window, run by whatever message loop serves that window: on
// Windows the host's loop already drives the editor's painting and input, and a host owes the
// plug-in no timer of its own there.
#pragma once

#include <cstdint>

class WindowTimer {
 public:
  using Tick = void (*)(void* context);

  WindowTimer() = default;
  ~WindowTimer() { stop(); }
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  // Ticks every periodMs on the window's thread until stopped or until the window is gone.
  bool start(void* window, uint32_t periodMs, Tick tick, void* context);
  void stop();

  // For the system's timer procedure.
  void fire() const {
    if (tick_ != nullptr) tick_(context_);
  }

 private:
  void* window_ = nullptr;
  Tick tick_ = nullptr;
  void* context_ = nullptr;
};
