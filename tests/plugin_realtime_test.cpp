// The audio thread allocates nothing: every heap call of the program is counted while the loaded
// plug-in handles events and renders blocks of notes, controllers, pitch bend and notes-off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/clap_fixture.h"
#include "tests/heap_call_counter.h"
#include "tests/plugin_fixture.h"
#if defined(KESTRUNE_VST3_BUNDLE)
#include "tools/vst3_host/vst3_host.h"
#endif

namespace {

class RealtimeTest : public PluginTest {
 protected:
  void SetUp() override {
    if (!KESTRUNE_OWN_ALLOCATOR) GTEST_SKIP() << "the sanitizer owns the allocator";
    PluginTest::SetUp();
  }
};

// The counter sees the module's own heap calls, so a count of zero below means something.
TEST_F(RealtimeTest, TheCounterSeesTheModulesAllocations) {
  EXPECT_GT(heapCallsDuring([] { std::vector<int> v(100); }), 0);
  EXPECT_GT(heapCallsDuring([&] { fx().dispatch(effSetBlockSize, 0, 256); }), 0);
}

TEST_F(RealtimeTest, EventsAndBlocksAllocateNothing) {
  AudioBlock block;
  // One list per block, filled ahead of time; nothing inside the counted calls builds anything.
  std::vector<std::vector<MidiMessage>> script;
  for (int b = 0; b < 400; ++b) {
    std::vector<MidiMessage> events;
    const uint8_t note = uint8_t(36 + (b * 7) % 60);
    const uint8_t channel = uint8_t(b % 3);
    events.push_back({0, uint8_t(0x90 | channel), note, uint8_t(40 + b % 80)});
    events.push_back({b % kTestBlock, 0xB0, 7, uint8_t(b % 128)});
    events.push_back({(b * 37) % kTestBlock, 0xB0, 10, uint8_t((b * 5) % 128)});
    events.push_back({(b * 91) % kTestBlock, 0xB0, 11, uint8_t(127 - b % 128)});
    events.push_back({(b * 13) % kTestBlock, 0xE0, uint8_t(b % 128), uint8_t((b * 3) % 128)});
    events.push_back({kTestBlock - 1, uint8_t(0x80 | channel), uint8_t(note - 12), 0});
    if (b % 50 == 49) {
      events.push_back({100, 0xB0, 101, 0});
      events.push_back({100, 0xB0, 100, 0});
      events.push_back({101, 0xB0, 6, uint8_t(b % 24)});
      events.push_back({200, uint8_t(0xB0 | channel), 123, 0});
      events.push_back({300, 0xB1, 120, 0});
    }
    events.push_back({kTestBlock + 10, 0x90, 100, 1});  // past the block's end
    script.push_back(events);
  }
  std::vector<VstEventList> lists;
  lists.reserve(script.size());
  for (const auto& events : script) {
    lists.emplace_back(events.size());
    lists.back().set(events);
  }

  long calls = heapCallsDuring([&] {
    for (VstEventList& list : lists) {
      block.send(record(), list);
      block.process(record());
    }
  });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(block.allFinite());
}

// A list far longer than the queue: nothing grows on the audio thread and nothing is lost, the
// note that comes after thousands of controllers included.
TEST_F(RealtimeTest, AListLongerThanTheQueueAllocatesNothingAndLosesNothing) {
  fx().resume();
  std::vector<MidiMessage> events;
  for (int i = 0; i < 3000; ++i)
    events.push_back({i % 4, 0xB0, 7, uint8_t(i % 128)});
  events.push_back({kTestBlock / 2, 0x90, 69, 127});
  VstEventList list(events.size());
  list.set(events);
  AudioBlock block;
  const long calls = heapCallsDuring([&] {
    block.send(record(), list);
    block.process(record());
  });
  EXPECT_EQ(calls, 0);
  EXPECT_GT(block.peak(), 1e-3f);
}

// Hosts send automation from the audio thread, between blocks; every parameter, every rebuild
// group, the values and texts read back included.
TEST_F(RealtimeTest, ParameterChangesAndReadsAllocateNothing) {
  AudioBlock block;
  AEffect* e = record();
  char text[64];
  long calls = heapCallsDuring([&] {
    for (int round = 0; round < 4; ++round) {
      for (int32_t index = 0; index < 24; ++index) {
        e->setParameter(e, index, float((index * 7 + round * 3) % 11) / 10.0f);
        e->getParameter(e, index);
        e->dispatcher(e, effGetParamDisplay, index, 0, text, 0.0f);
      }
      block.process(e);
    }
  });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(block.allFinite());
}

// The CLAP module's process: notes, MIDI, parameter and program changes at their frames, and the
// editor's news handed out, with every list built before counting.
TEST(ClapRealtimeTest, ProcessAllocatesNothing) {
  if (!KESTRUNE_OWN_ALLOCATOR) GTEST_SKIP() << "the sanitizer owns the allocator";
  ASSERT_TRUE(clapModule().ok()) << clapModule().error();
  ClapInstance plugin(clapModule());
  ASSERT_TRUE(plugin.start(kTestRate, uint32_t(kTestBlock)));
  std::vector<ClapEventList> lists(300);
  for (size_t b = 0; b < lists.size(); ++b) {
    ClapEventList& events = lists[b];
    const int16_t key = int16_t(36 + (b * 7) % 60);
    events.noteOn(0, key, double(b % 100) / 100.0, int16_t(b % 3));
    events.midi(uint32_t(b % kTestBlock), 0xB0, 7, uint8_t(b % 128));
    events.param(uint32_t((b * 37) % kTestBlock), clap_id(b % 24), double(b % 50));
    events.midi(uint32_t((b * 13) % kTestBlock), 0xE0, uint8_t(b % 128), uint8_t(b % 100));
    if (b % 40 == 39) events.param(200, 24, double(b % 96));
    if (b % 60 == 59) events.choke(300, -1, -1);
    events.noteOff(uint32_t(kTestBlock - 1), key, 0.5, int16_t(b % 3));
  }
  std::vector<float> left(kTestBlock), right(kTestBlock);
  const long calls = heapCallsDuring([&] {
    for (const ClapEventList& events : lists)
      plugin.process(left.data(), right.data(), uint32_t(kTestBlock), events);
  });
  EXPECT_EQ(calls, 0);
  for (size_t i = 0; i < left.size(); ++i)
    ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
}

#if defined(KESTRUNE_VST3_BUNDLE)
// The VST 3 bundle's process: notes, mapped controllers and bend, parameter points of every
// rebuild group and programs at their offsets, with every block's changes built before counting.
TEST(Vst3RealtimeTest, ProcessAllocatesNothing) {
  if (!KESTRUNE_OWN_ALLOCATOR) GTEST_SKIP() << "the sanitizer owns the allocator";
  const Vst3Module module(KESTRUNE_VST3_BUNDLE);
  ASSERT_TRUE(module.ok()) << module.error();
  Vst3Instance plugin(module);
  ASSERT_TRUE(plugin.start(kTestRate, kTestBlock));
  auto* mapping = plugin.query<vst3::IMidiMapping>(vst3::kIMidiMappingIid);
  ASSERT_NE(mapping, nullptr);
  vst3::ParamId volume = 0, bend = 0, attack = 0;
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, volume), vst3::kResultTrue);
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, vst3::kPitchBend, bend), vst3::kResultTrue);
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, 21, attack), vst3::kResultTrue);
  std::vector<Vst3Block> blocks(300);
  for (size_t b = 0; b < blocks.size(); ++b) {
    Vst3Block& block = blocks[b];
    const int16_t key = int16_t(36 + (b * 7) % 60);
    block.noteOn(0, key, float(b % 100) / 100.0f, int16_t(b % 3));
    block.point(volume, int32_t(b % kTestBlock), double(b % 128) / 127.0);
    block.point(bend, int32_t((b * 13) % kTestBlock), double(b % 100) / 100.0);
    block.point(attack, int32_t((b * 17) % kTestBlock), double(b % 128) / 127.0);
    // Each parameter in turn: every rebuild group, the wave types and the envelope sets.
    block.point(vst3::ParamId(b % 24), int32_t((b * 37) % kTestBlock), double(b % 50) / 50.0);
    if (b % 40 == 39) block.point(24, 200, double(b % 96) / 95.0);
    block.noteOff(int32_t(kTestBlock - 1), key, 0.5f, int16_t(b % 3));
  }
  std::vector<float> left(kTestBlock), right(kTestBlock);
  // Only the plug-in's process is counted: this host builds each block's lists around it.
  plugin.bracketProcess([](bool inside) { gCounting = inside; });
  gHeapCalls = 0;
  for (const Vst3Block& block : blocks)
    plugin.process(left.data(), right.data(), kTestBlock, block);
  plugin.bracketProcess(nullptr);
  EXPECT_EQ(gHeapCalls.load(), 0);
  for (size_t i = 0; i < left.size(); ++i)
    ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
}
#endif

}  // namespace
