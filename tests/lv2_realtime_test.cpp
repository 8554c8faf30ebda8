// The LV2 plug-in's run allocates nothing: every heap call of the program is counted while the
// instance runs blocks of notes, controllers and pitch bend, with control ports moving between
// blocks through every rebuild group.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/heap_call_counter.h"
#include "tests/lv2_fixture.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;

class Lv2RealtimeTest : public Lv2Test {
 protected:
  void SetUp() override {
    if (!KESTRUNE_OWN_ALLOCATOR) GTEST_SKIP() << "the sanitizer owns the allocator";
    Lv2Test::SetUp();
  }
};

// The counter sees the module's own heap calls, so a count of zero below means something.
TEST_F(Lv2RealtimeTest, TheCounterSeesTheModulesAllocations) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  ASSERT_TRUE(lv2.ok());
  const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(lv2.instance());
  // The module's own instantiate, called straight, without lilv's work around it.
  LV2_Handle handle = nullptr;
  EXPECT_GT(heapCallsDuring(
                [&] { handle = descriptor->instantiate(descriptor, kRate, "", lv2.features()); }),
            0);
  ASSERT_NE(handle, nullptr);
  descriptor->cleanup(handle);
}

TEST_F(Lv2RealtimeTest, RunAllocatesNothing) {
  Lv2Instance lv2(lv2World(), kRate, kBlock);
  ASSERT_TRUE(lv2.ok());
  lv2.activate();
  // Every list and port value made ahead of time; nothing inside the counted calls builds any.
  struct Block {
    std::vector<Lv2Midi> midi;
    std::vector<std::pair<uint32_t, float>> ports;
  };
  std::vector<Block> script;
  for (int b = 0; b < 300; ++b) {
    Block block;
    const uint8_t note = uint8_t(36 + (b * 7) % 60);
    const uint8_t channel = uint8_t(b % 3);
    block.midi.push_back({0, {uint8_t(0x90 | channel), note, uint8_t(40 + b % 80)}, 3});
    block.midi.push_back({b % kBlock, {0xB0, 7, uint8_t(b % 128)}, 3});
    block.midi.push_back({(b * 13) % kBlock, {0xE0, uint8_t(b % 128), uint8_t((b * 3) % 128)}, 3});
    block.midi.push_back({(b * 5) % kBlock, {0xC0, uint8_t(b % 128), 0}, 2});
    block.midi.push_back({kBlock - 1, {uint8_t(0x80 | channel), uint8_t(note - 12), 0}, 3});
    if (b % 3 == 0) {
      const int32_t index = (b / 3) % kParameterCount;
      const float low = parameterFieldAt(index, 0.0f);
      const float high = parameterFieldAt(index, 1.0f);
      block.ports.push_back({lv2ControlPort(index), low + (high - low) * float(b % 7) / 6.0f});
    }
    script.push_back(block);
  }
  bool sent = true;
  const long calls = heapCallsDuring([&] {
    for (const Block& block : script) {
      for (const auto& [port, value] : block.ports)
        lv2.control(port) = value;
      sent = lv2.sendMidi(block.midi.data(), block.midi.size()) && sent;
      lv2.run(kBlock);
    }
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < kBlock; ++i)
    ASSERT_TRUE(std::isfinite(lv2.left()[i]) && std::isfinite(lv2.right()[i]));
}

}  // namespace
