// The audio thread and user-interface-side changers at once: first the handshake on its own,
// then the loaded plug-in playing notes while two threads change programs. Meant to run under
// ThreadSanitizer as well, where any engine data touched by both sides unguarded is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/handshake.h"
#include "tests/plugin_fixture.h"

namespace {

TEST(Handshake, TheAudioSideAndEachChangerAreNeverInsideTogether) {
  std::atomic<bool> audioBusy{false}, editorBusy{false};
  std::mutex changers;
  std::atomic<int> inside{0};
  std::atomic<int> mostInside{0};
  long shared = 0;  // plain data, guarded only by the handshake
  constexpr int kRounds = 20000;

  auto enter = [&] {
    const int now = inside.fetch_add(1) + 1;
    int seen = mostInside.load();
    while (now > seen && !mostInside.compare_exchange_weak(seen, now)) {
    }
    ++shared;
    inside.fetch_sub(1);
  };
  std::thread audio([&] {
    for (int i = 0; i < kRounds; ++i) {
      AudioSide side(audioBusy, editorBusy);
      enter();
    }
  });
  std::vector<std::thread> interface;
  for (int t = 0; t < 2; ++t) {
    interface.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        InterfaceSide side(changers, editorBusy, audioBusy);
        enter();
      }
    });
  }
  audio.join();
  for (std::thread& t : interface)
    t.join();
  EXPECT_EQ(mostInside.load(), 1);
  EXPECT_EQ(shared, 3L * kRounds);
  EXPECT_FALSE(audioBusy.load());
  EXPECT_FALSE(editorBusy.load());
}

using ThreadsTest = PluginTest;

TEST_F(ThreadsTest, PlayingWhileTwoThreadsChangePrograms) {
  constexpr int kBlocks = 600;
  constexpr int kChangesPerThread = 150;
  std::atomic<bool> finite{true};
  std::atomic<float> loudest{0.0f};

  // The host's audio thread: a note and a bend every block, a release a little later.
  std::thread audio([&] {
    AudioBlock block;
    EventList list(4);
    for (int b = 0; b < kBlocks; ++b) {
      const uint8_t note = uint8_t(48 + b % 24);
      const TestMidi events[] = {{0, 0x90, note, 100},
                                 {b % kTestBlock, 0xE0, 0, uint8_t(b % 128)},
                                 {kTestBlock / 2, 0xB0, 7, uint8_t(64 + b % 64)},
                                 {kTestBlock - 1, 0x80, uint8_t(48 + (b + 20) % 24), 0}};
      block.send(record(), list.set(events, 4));
      block.process(record());
      if (!block.allFinite()) finite = false;
      if (block.peak() > loudest.load()) loudest = block.peak();
    }
  });
  // Two user-interface-side threads selecting programs, including the empty ones.
  std::vector<std::thread> changers;
  for (int t = 0; t < 2; ++t) {
    changers.emplace_back([&, t] {
      for (int i = 0; i < kChangesPerThread; ++i) {
        fx().dispatch(effSetProgram, 0, (t * 41 + i * 7) % 96);
      }
    });
  }
  for (std::thread& c : changers)
    c.join();
  audio.join();

  EXPECT_TRUE(finite.load());
  EXPECT_GT(loudest.load(), 1e-3f);
  const intptr_t program = fx().dispatch(effGetProgram);
  EXPECT_TRUE(program == (41 + (kChangesPerThread - 1) * 7) % 96 ||
              program == ((kChangesPerThread - 1) * 7) % 96)
      << program;
}

}  // namespace
