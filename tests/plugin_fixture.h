// The built plug-in module, loaded once per test program the way a host loads it, and effects
// created through its entry point. Tests reach the plug-in only through the effect record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/host/vst_events.h"
#include "tools/host/vst_host.h"

class qorVst;

constexpr float kTestRate = 44100.0f;
constexpr int32_t kTestBlock = 512;

// The module behind KESTRUNE_MODULE; loaded on first use, kept until the program ends.
const PluginModule& pluginModule();

// Reaches past the record to the VST 2 door, for the facts a host cannot see. The object's
// type information stays inside the module, so a test that looks through this builds without the
// dynamic-type check (-fno-sanitize=vptr), which cannot follow it there.
qorVst& objectOf(AEffect* record);

// An instance made by the module, started (opened, rate and block size set, resumed) unless asked
// not to.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  HostedEffect& fx() { return *fx_; }
  AEffect* record() { return fx_->effect(); }
  bool startEffect = true;

 private:
  std::unique_ptr<HostedEffect> fx_;
};

// Stereo output buffers for one block, and the calls a host's audio thread makes, straight on the
// effect record so that nothing but the plug-in runs inside them.
class AudioBlock {
 public:
  explicit AudioBlock(int32_t frames = kTestBlock);
  void fill(float value);
  int32_t frames() const { return frames_; }
  float* left() { return left_.data(); }
  float* right() { return right_.data(); }
  bool allEqual(float value) const;
  bool allFinite() const;
  float peak() const;

  void process(AEffect* effect);
  intptr_t send(AEffect* effect, VstEventList& events);

 private:
  int32_t frames_;
  std::vector<float> left_, right_, input_;
  float* outputs_[2];
  float* inputs_[2];
};
