// The exclusion between the audio thread and the user-interface side around engine calls: two
// flags and yields. Changers on the user-interface side (the editor, host requests from any
// thread) also take turns among themselves, on a third flag; no side ever waits on a lock.
#pragma once

#include <atomic>
#include <optional>

#include "platform/system.h"
#include "plugin/handshake_wait.h"

// Held by the audio thread around one engine call.
class AudioSide {
 public:
  AudioSide(std::atomic<bool>& audioBusy,
            const std::atomic<bool>& editorBusy) noexcept KESTRUNE_AUDIO_THREAD
      : audioBusy_(audioBusy) {
    for (;;) {
      while (editorBusy.load())
        permittedWait();
      audioBusy.store(true);
      // Looking at the other flag only before raising ours would let both sides in when the user
      // interface raises its flag between our look and our raise; looking again after raising
      // closes that gap, and stepping back lets the user interface finish.
      if (!editorBusy.load()) return;
      audioBusy.store(false);
      permittedWait();
    }
  }
  ~AudioSide() KESTRUNE_AUDIO_THREAD { audioBusy_.store(false); }
  AudioSide(const AudioSide&) = delete;
  AudioSide& operator=(const AudioSide&) = delete;

 private:
  std::atomic<bool>& audioBusy_;
};

// One user-interface-side changer at a time: the editor, and host requests that may arrive on
// any thread, the audio thread included. Taken by test-and-set with the handshake's yield between
// attempts (the one wait the audio thread may make, for a host that changes parameters there), so
// that no thread ever sleeps in the kernel on it and the audio thread takes no lock.
class ChangerTurn {
 public:
  explicit ChangerTurn(std::atomic_flag& changers) noexcept : changers_(changers) {
    while (changers.test_and_set())
      permittedWait();
  }
  // Takes over a turn the caller has just won with its own single test-and-set, for a changer on
  // the audio thread that must not wait for another's turn to end.
  struct Won {};
  ChangerTurn(std::atomic_flag& changers, Won) noexcept : changers_(changers) {}
  ~ChangerTurn() { changers_.clear(); }
  ChangerTurn(const ChangerTurn&) = delete;
  ChangerTurn& operator=(const ChangerTurn&) = delete;

 private:
  std::atomic_flag& changers_;
};

// Held by a user-interface-side changer while it changes the engine; keeps the audio side out.
class InterfaceSide {
 public:
  // Takes the changers' turn as well, for a change with nothing to do after it.
  InterfaceSide(std::atomic_flag& changers, std::atomic<bool>& editorBusy,
                const std::atomic<bool>& audioBusy) noexcept
      : turn_(std::in_place, changers), editorBusy_(editorBusy) {
    enter(audioBusy);
  }
  // Inside a turn the caller already holds, because its bookkeeping after the change must not
  // meet another changer's either.
  InterfaceSide(const ChangerTurn& /*held*/, std::atomic<bool>& editorBusy,
                const std::atomic<bool>& audioBusy) noexcept
      : editorBusy_(editorBusy) {
    enter(audioBusy);
  }
  // The flag goes down before an own turn is given back (members are destroyed after the body).
  ~InterfaceSide() { editorBusy_.store(false); }
  InterfaceSide(const InterfaceSide&) = delete;
  InterfaceSide& operator=(const InterfaceSide&) = delete;

 private:
  void enter(const std::atomic<bool>& audioBusy) noexcept {
    editorBusy_.store(true);
    while (audioBusy.load())
      yieldThread();
  }

  std::optional<ChangerTurn> turn_;
  std::atomic<bool>& editorBusy_;
};
