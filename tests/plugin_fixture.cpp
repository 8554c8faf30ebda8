// Loading the module and driving one instance through its effect record.
#include "tests/plugin_fixture.h"

#include <algorithm>
#include <cmath>

#include "plugin/vst2/qor_vst.h"

const PluginModule& pluginModule() {
  static const PluginModule module(KESTRUNE_MODULE);
  return module;
}

qorVst& objectOf(AEffect* record) {
  return *static_cast<qorVst*>(static_cast<AudioEffect*>(record->object));
}

void PluginTest::SetUp() {
  const PluginModule& module = pluginModule();
  ASSERT_TRUE(module.ok()) << module.error();
  fx_ = std::make_unique<HostedEffect>(module);
  ASSERT_TRUE(fx_->ok()) << fx_->error();
  if (startEffect) fx_->start(kTestRate, kTestBlock);
}

AudioBlock::AudioBlock(int32_t frames)
    : frames_(frames),
      left_(size_t(frames)),
      right_(size_t(frames)),
      input_(size_t(frames)),
      outputs_{left_.data(), right_.data()},
      inputs_{input_.data(), input_.data()} {}

void AudioBlock::fill(float value) {
  std::fill(left_.begin(), left_.end(), value);
  std::fill(right_.begin(), right_.end(), value);
}

bool AudioBlock::allEqual(float value) const {
  auto same = [value](float s) { return s == value; };
  return std::all_of(left_.begin(), left_.end(), same) &&
         std::all_of(right_.begin(), right_.end(), same);
}

bool AudioBlock::allFinite() const {
  auto finite = [](float s) { return std::isfinite(s); };
  return std::all_of(left_.begin(), left_.end(), finite) &&
         std::all_of(right_.begin(), right_.end(), finite);
}

float AudioBlock::peak() const {
  float peak = 0.0f;
  for (float s : left_)
    peak = std::max(peak, std::fabs(s));
  for (float s : right_)
    peak = std::max(peak, std::fabs(s));
  return peak;
}

void AudioBlock::process(AEffect* effect) {
  effect->processReplacing(effect, inputs_, outputs_, frames_);
}

intptr_t AudioBlock::send(AEffect* effect, VstEventList& events) {
  return effect->dispatcher(effect, effProcessEvents, 0, 0, events.get(), 0.0f);
}
