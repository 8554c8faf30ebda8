// The exclusion between the audio thread and the user-interface side around engine calls: two
// flags and yields. The audio side never waits on a lock; changers on the user-interface side
// (the editor, host requests from any other thread) also take turns among themselves.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/system.h"
#include "plugin/audio_thread.h"

// Held by the audio thread around one engine call.
class AudioSide {
 public:
  AudioSide(std::atomic<bool>& audioBusy,
            const std::atomic<bool>& editorBusy) noexcept KESTRUNE_AUDIO_THREAD
      : audioBusy_(audioBusy) {
    for (;;) {
      while (editorBusy.load())
        yieldThread();
      audioBusy.store(true);
      // Looking at the other flag only before raising ours would let both sides in when the user
      // interface raises its flag between our look and our raise; looking again after raising
      // closes that gap, and stepping back lets the user interface finish.
      if (!editorBusy.load()) return;
      audioBusy.store(false);
      yieldThread();
    }
  }
  ~AudioSide() KESTRUNE_AUDIO_THREAD { audioBusy_.store(false); }
  AudioSide(const AudioSide&) = delete;
  AudioSide& operator=(const AudioSide&) = delete;

 private:
  std::atomic<bool>& audioBusy_;
};

// Held by a user-interface-side changer while it changes the engine. The mutex is shared only by
// such changers: the flag alone keeps one of them apart from the audio thread, not from another.
class InterfaceSide {
 public:
  InterfaceSide(std::mutex& changers, std::atomic<bool>& editorBusy,
                const std::atomic<bool>& audioBusy)
      : turn_(changers), editorBusy_(editorBusy) {
    editorBusy.store(true);
    while (audioBusy.load())
      yieldThread();
  }
  // The flag goes down before the mutex is released (members are destroyed after the body).
  ~InterfaceSide() { editorBusy_.store(false); }
  InterfaceSide(const InterfaceSide&) = delete;
  InterfaceSide& operator=(const InterfaceSide&) = delete;

 private:
  std::lock_guard<std::mutex> turn_;
  std::atomic<bool>& editorBusy_;
};
