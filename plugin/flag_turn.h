// A turn among a door's own callers on one flag, for bookkeeping the audio thread shares with the
// main thread: taken by test-and-set, yielding between attempts for a caller that may wait, or won
// by the caller's own single attempt where it may not (the audio thread).
#pragma once

#include <atomic>

#include "engine/audio_thread.h"
#include "platform/system.h"

class FlagTurn {
 public:
  explicit FlagTurn(std::atomic_flag& flag) noexcept : flag_(flag) {
    while (flag.test_and_set())
      yieldThread();
  }
  // Takes over a turn the caller has just won with its own test-and-set.
  struct Won {};
  FlagTurn(std::atomic_flag& flag, Won) noexcept KESTRUNE_AUDIO_THREAD : flag_(flag) {}
  ~FlagTurn() KESTRUNE_AUDIO_THREAD { flag_.clear(); }
  FlagTurn(const FlagTurn&) = delete;
  FlagTurn& operator=(const FlagTurn&) = delete;

 private:
  std::atomic_flag& flag_;
};
