// Every built-in program, played through the loaded library as a host plays it: named programs
// sound, stay finite and below full scale, and fall silent after their release; empty slots are
// silent and nameless.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

struct Playback {
  float peak = 0.0f;
  float tailPeak = 0.0f;  // the last 100 ms
  bool finite = true;
};

Playback play(HostedEffect& fx, int note, int heldFrames, int releaseFrames) {
  Playback result;
  std::vector<float> left(static_cast<size_t>(kBlock)), right(static_cast<size_t>(kBlock));
  const int total = heldFrames + releaseFrames;
  const int tailStart = total - int(kRate / 10);
  fx.sendMidi({{0, 0x90, uint8_t(note), 100}});
  for (int done = 0; done < total; done += kBlock) {
    if (done <= heldFrames && heldFrames < done + kBlock) {
      fx.sendMidi({{heldFrames - done, 0x80, uint8_t(note), 0}});
    }
    float* outputs[2] = {left.data(), right.data()};
    fx.process(outputs, kBlock);
    for (int i = 0; i < kBlock; ++i) {
      for (float s : {left[size_t(i)], right[size_t(i)]}) {
        result.finite = result.finite && std::isfinite(s);
        result.peak = std::max(result.peak, std::fabs(s));
        if (done + i >= tailStart) result.tailPeak = std::max(result.tailPeak, std::fabs(s));
      }
    }
  }
  return result;
}

class ProgramsTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { module_ = new PluginModule(KESTRUNE_MODULE); }
  static void TearDownTestSuite() {
    delete module_;
    module_ = nullptr;
  }
  static PluginModule* module_;
};
PluginModule* ProgramsTest::module_ = nullptr;

TEST_P(ProgramsTest, NamedProgramsSoundAndEmptySlotsStaySilent) {
  ASSERT_TRUE(module_->ok()) << module_->error();
  HostedEffect fx(*module_);
  ASSERT_TRUE(fx.ok());
  fx.start(kRate, kBlock);
  const int program = GetParam();
  fx.setProgram(program);
  const std::string name = fx.programName();

  // Held for a second, then up to twelve seconds for the longest release and the effect tails.
  const Playback p = play(fx, 60, int(kRate), int(kRate) * 12);
  EXPECT_TRUE(p.finite);
  if (program >= 91) {
    EXPECT_EQ(name, "");
    EXPECT_EQ(p.peak, 0.0f);
    return;
  }
  EXPECT_FALSE(name.empty());
  EXPECT_GT(p.peak, 0.005f) << name;
  EXPECT_LT(p.peak, 1.0f) << name;
  EXPECT_LT(p.tailPeak, 1e-4f) << name;
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ProgramsTest, ::testing::Range(0, 96));

}  // namespace
