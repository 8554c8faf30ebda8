// The audio thread and user-interface-side changers at once: the loaded plug-in playing notes
// while two threads change parameters, programs and the state chunk, and a host asking for the
// state while it plays. Meant to run under ThreadSanitizer as well, where any engine data touched
// by two sides unguarded is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/patch_record.h"
#include "tests/plugin_fixture.h"

namespace {

using ThreadsTest = PluginTest;

TEST_F(ThreadsTest, PlayingWhileTwoThreadsChangeParametersProgramsAndTheChunk) {
  constexpr int kBlocks = 600;
  constexpr int kChangesPerThread = 400;
  std::atomic<bool> finite{true};
  std::atomic<float> loudest{0.0f};

  // A chunk saved from another sound, taken before any other thread runs.
  fx().setProgram(42);
  void* data = nullptr;
  const intptr_t chunkSize = fx().dispatch(effGetChunk, 0, 0, &data);
  ASSERT_EQ(chunkSize, 240);
  std::vector<unsigned char> chunk(static_cast<unsigned char*>(data),
                                   static_cast<unsigned char*>(data) + chunkSize);
  fx().setProgram(0);

  // The host's audio thread: a note and a bend every block, a release a little later, and now
  // and then an automated parameter, which hosts send from this thread too.
  std::thread audio([&] {
    AudioBlock block;
    VstEventList list(4);
    for (int b = 0; b < kBlocks; ++b) {
      const uint8_t note = uint8_t(48 + b % 24);
      const MidiMessage events[] = {{0, 0x90, note, 100},
                                    {b % kTestBlock, 0xE0, 0, uint8_t(b % 128)},
                                    {kTestBlock / 2, 0xB0, 7, uint8_t(64 + b % 64)},
                                    {kTestBlock - 1, 0x80, uint8_t(48 + (b + 20) % 24), 0}};
      block.send(record(), list.set(events, 4));
      if (b % 8 == 0) record()->setParameter(record(), 23, float(b % 100) / 100.0f);
      block.process(record());
      if (!block.allFinite()) finite = false;
      if (block.peak() > loudest.load()) loudest = block.peak();
    }
  });
  // Two user-interface-side threads selecting programs (the empty ones too), changing every
  // parameter, reading values and texts back, and restoring the chunk.
  std::vector<std::thread> changers;
  for (int t = 0; t < 2; ++t) {
    changers.emplace_back([&, t] {
      char text[64];
      for (int i = 0; i < kChangesPerThread; ++i) {
        const int32_t index = (t * 11 + i) % 24;
        switch (i % 4) {
          case 0:
            fx().dispatch(effSetProgram, 0, (t * 41 + i * 7) % 96);
            break;
          case 1:
            record()->setParameter(record(), index, float((i * 13) % 101) / 100.0f);
            break;
          case 2:
            record()->getParameter(record(), index);
            fx().dispatch(effGetParamDisplay, index, 0, text);
            break;
          default:
            fx().dispatch(effSetChunk, 0, intptr_t(chunk.size()), chunk.data());
            break;
        }
      }
    });
  }
  for (std::thread& c : changers)
    c.join();
  audio.join();

  EXPECT_TRUE(finite.load());
  EXPECT_GT(loudest.load(), 1e-3f);
  // The last program each thread selected; loads keep the program number.
  const intptr_t program = fx().dispatch(effGetProgram);
  const int lastChange = kChangesPerThread - 4;
  EXPECT_TRUE(program == (41 + lastChange * 7) % 96 || program == (lastChange * 7) % 96) << program;
}

// Hosts ask for the state while playing (autosave, undo snapshots, saving the project): asking
// must never cost a block of audio, and every chunk handed out must be one whole record.
TEST(ThreadsStateTest, AskingForTheChunkWhilePlayingChangesNoBlockAndTearsNoRecord) {
  constexpr int kBlocks = 1500;
  constexpr int32_t kFrames = 64;
  const PluginModule& module = pluginModule();
  ASSERT_TRUE(module.ok()) << module.error();

  // Notes, and the two controllers that rewrite the patch from the audio thread.
  auto play = [&](HostedEffect& fx, std::vector<float>& out, const std::atomic<bool>* asking) {
    AudioBlock block(kFrames);
    VstEventList list(3);
    for (int b = 0; b < kBlocks; ++b) {
      const MidiMessage events[] = {{0, 0x90, uint8_t(48 + b % 24), 100},
                                    {kFrames / 2, 0xB0, uint8_t(b % 2 == 0 ? 20 : 21), uint8_t(b)},
                                    {kFrames - 1, 0x80, uint8_t(48 + (b + 12) % 24), 0}};
      block.send(fx.effect(), list.set(events, 3));
      block.process(fx.effect());
      out.insert(out.end(), block.left(), block.left() + kFrames);
      // Not one block may pass before the other thread is asking.
      if (asking != nullptr)
        while (!asking->load()) {
        }
    }
  };

  std::vector<float> alone;
  {
    HostedEffect fx(module);
    fx.start(kTestRate, kFrames);
    play(fx, alone, nullptr);
  }

  HostedEffect fx(module);
  fx.start(kTestRate, kFrames);
  void* data = nullptr;
  ASSERT_EQ(fx.dispatch(effGetChunk, 0, 0, &data), 240);
  const std::vector<unsigned char> before(static_cast<unsigned char*>(data),
                                          static_cast<unsigned char*>(data) + 240);
  std::atomic<bool> asking{false}, done{false};
  std::atomic<int> chunks{0}, torn{0};
  std::thread host([&] {
    while (!done.load()) {
      void* chunk = nullptr;
      const intptr_t size = fx.dispatch(effGetChunk, 0, 0, &chunk);
      asking = true;
      std::vector<unsigned char> bytes(static_cast<unsigned char*>(chunk),
                                       static_cast<unsigned char*>(chunk) + 240);
      // Only the two fields the controllers write may differ.
      for (size_t i = 0; i < bytes.size(); ++i) {
        const bool controlled =
            i == offsetof(PatchRecord, modLevel) || i == offsetof(PatchRecord, envAttack);
        if (size != 240 || (!controlled && bytes[i] != before[i])) {
          ++torn;
          break;
        }
      }
      ++chunks;
    }
  });
  std::vector<float> asked;
  play(fx, asked, &asking);
  done = true;
  host.join();

  EXPECT_GT(chunks.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  ASSERT_EQ(asked.size(), alone.size());
  int differing = 0;
  for (size_t b = 0; b < size_t(kBlocks); ++b) {
    if (!std::equal(asked.begin() + b * kFrames, asked.begin() + (b + 1) * kFrames,
                    alone.begin() + b * kFrames))
      ++differing;
  }
  EXPECT_EQ(differing, 0) << "of " << kBlocks << " blocks";
}

}  // namespace
