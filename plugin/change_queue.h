// How changes cross between the user-interface side and the audio thread without either waiting:
// the changes the desk sends to the sounding engine, the ring that carries them, and the
// sequence-locked copies each side publishes of its own state for the other to read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/audio_thread.h"
#include "engine/patch_record.h"

// One change the desk made, as the sounding engine repeats it. The record is the bytes a host or
// a file gave for a load, and the desk's patch after the change for the partial ones (the keep
// slot, the envelopes, the name), of which the sounding engine takes only the fields concerned.
enum class ChangeKind : uint8_t { Parameter, Program, Record, KeepSlot, Envelopes, Name };

struct Change {
  uint64_t sequence;  // counts the desk's changes from 1
  ChangeKind kind;
  int32_t index;  // the parameter; the program; for a record, the program it counts as, or -1
  float value;    // the parameter's normalised value
  int32_t size;   // the size a record was given with
  PatchRecord record;
};

// A bounded ring with one producer and one consumer, each end moved by its own side alone. The
// producer is whoever holds the desk's turn; the consumer is the audio thread. Neither waits: a
// full ring refuses the push and the producer falls back on a resync (Instrument).
template <typename T, uint32_t Capacity>
class ChangeRing {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  bool push(const T& item) noexcept KESTRUNE_AUDIO_THREAD {
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == Capacity) return false;
    slots_[head % Capacity] = item;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // The oldest item, null when there is none; consumer only.
  const T* front() const noexcept KESTRUNE_AUDIO_THREAD {
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[tail % Capacity];
  }
  void pop() noexcept KESTRUNE_AUDIO_THREAD {
    tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  uint32_t size() const noexcept KESTRUNE_AUDIO_THREAD {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  T slots_[Capacity] = {};
  // Apart, so that the two sides do not share a cache line for their counters.
  alignas(64) std::atomic<uint32_t> head_{0};
  alignas(64) std::atomic<uint32_t> tail_{0};
};

// A value one side writes whole and the other reads whole: a reader that meets a write in
// progress is told so and tries again later, instead of seeing half of each. The words are
// atomics, so the sanitizers see no race where the sequence makes none.
template <typename T>
class Published {
  static_assert(std::is_trivially_copyable_v<T>);
  static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);

 public:
  // One writer at a time.
  void store(const T& value) noexcept KESTRUNE_AUDIO_THREAD {
    uint64_t words[kWords] = {};
    std::memcpy(words, &value, sizeof(T));
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t k = 0; k < kWords; ++k)
      words_[k].store(words[k], std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
  }

  // False, leaving value alone, when a write was under way; version names what was read.
  bool tryLoad(T& value, uint32_t& version) const noexcept KESTRUNE_AUDIO_THREAD {
    const uint32_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1u) != 0) return false;
    uint64_t words[kWords];
    for (size_t k = 0; k < kWords; ++k)
      words[k] = words_[k].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before) return false;
    std::memcpy(&value, words, sizeof(T));
    version = before;
    return true;
  }

  // Moves with every write: a reader that remembers it can tell that nothing new was written.
  uint32_t version() const noexcept KESTRUNE_AUDIO_THREAD {
    return sequence_.load(std::memory_order_acquire);
  }

 private:
  std::atomic<uint32_t> sequence_{0};
  std::atomic<uint64_t> words_[kWords] = {};
};
