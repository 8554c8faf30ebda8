// The VST 3 bundle through our VST 3 host, beside the VST 2 module it must match: the factory and
// the bundle's description, buses and processing rules, notes and MIDI controllers at their
// offsets, the parameter listing and its texts, the program list, and the component's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define KESTRUNE_REALTIME_CHECKED 1
#endif
#endif

#include "tests/plugin_fixture.h"
#include "tests/vst_render.h"
#include "tools/clap_host/clap_host.h"
#include "tools/render/demo_phrase.h"
#include "tools/vst3_host/vst3_host.h"
#include "vst3/view.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr vst3::ParamId kProgramId = 24;
constexpr int32_t kTableParameters = 24;
constexpr int32_t kPrograms = 96;
constexpr size_t kVstTextRoom = 64;
constexpr size_t kStateBytes = 12 + 240;

// The suite runs twice, the second time through a rough host.
const bool kRoughHost = [] {
  const char* rough = std::getenv("KESTRUNE_VST3_ROUGH");
  const bool on = rough != nullptr && std::strcmp(rough, "1") == 0;
  Vst3Instance::setRoughByDefault(on);
  return on;
}();

const Vst3Module& vst3Module() {
  static const Vst3Module module(KESTRUNE_VST3_BUNDLE);
  return module;
}

// Through the VST 3 bundle; make adds each block's notes and points.
template <class Make>
Stereo renderVst3(Vst3Instance& plugin, int64_t frames, Make make) {
  Stereo out{size_t(frames)};
  Vst3Block block;
  for (int64_t begin = 0; begin < frames; begin += kBlock) {
    const int64_t end = std::min<int64_t>(begin + kBlock, frames);
    block.clear();
    make(block, begin, end);
    EXPECT_EQ(plugin.process(&out.left[size_t(begin)], &out.right[size_t(begin)],
                             int32_t(end - begin), block),
              vst3::kResultOk);
  }
  return out;
}

// A MIDI message as a VST 3 host hands it over: notes as note events, velocity v as v / 127,
// controllers as points of the parameter the plug-in maps them to.
void addAsHost(Vst3Block& block, vst3::IMidiMapping& mapping, int32_t offset, uint8_t status,
               uint8_t data1, uint8_t data2) {
  const int kind = status & 0xF0;
  const int16_t channel = int16_t(status & 0x0F);
  if (kind == 0x90 && data2 > 0) {
    block.noteOn(offset, data1, float(data2) / 127.0f, channel);
  } else if (kind == 0x80 || kind == 0x90) {
    block.noteOff(offset, data1, float(data2) / 127.0f, channel);
  } else if (kind == 0xB0 || kind == 0xE0) {
    const int16_t controller = kind == 0xE0 ? vst3::kPitchBend : int16_t(data1);
    vst3::ParamId id = 0;
    ASSERT_EQ(mapping.getMidiControllerAssignment(0, channel, controller, id), vst3::kResultTrue)
        << int(controller);
    const double value = kind == 0xE0 ? double(data1 | (data2 << 7)) / 16383.0 : data2 / 127.0;
    block.point(id, offset, value);
  } else {
    FAIL() << "no VST 3 form for status " << int(status);
  }
}

Stereo renderVst3Midi(const std::vector<Timed>& messages, int64_t frames) {
  Vst3Instance plugin(vst3Module());
  EXPECT_TRUE(plugin.start(kTestRate, kBlock));
  auto* mapping = plugin.query<vst3::IMidiMapping>(vst3::kIMidiMappingIid);
  EXPECT_NE(mapping, nullptr);
  size_t next = 0;
  return renderVst3(plugin, frames, [&](Vst3Block& block, int64_t begin, int64_t end) {
    for (; next < messages.size() && messages[next].frame < end; ++next)
      addAsHost(block, *mapping, int32_t(messages[next].frame - begin), messages[next].status,
                messages[next].data1, messages[next].data2);
  });
}

std::string vstText(HostedEffect& fx, int32_t opcode, int32_t index) {
  char text[kVstTextRoom] = {};
  fx.dispatch(opcode, index, 0, text);
  return text;
}

float vstValue(HostedEffect& fx, int32_t index) {
  return fx.effect()->getParameter(fx.effect(), index);
}

vst3::ParameterInfo infoOf(Vst3Instance& plugin, int32_t index) {
  vst3::ParameterInfo info;
  std::memset(&info, 0xA5, sizeof info);
  EXPECT_EQ(plugin.controller()->getParameterInfo(index, info), vst3::kResultOk);
  return info;
}

class Vst3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vst3Module().ok()) << vst3Module().error();
    plugin_ = std::make_unique<Vst3Instance>(vst3Module());
    ASSERT_TRUE(plugin_->ok()) << plugin_->error();
    EXPECT_EQ(plugin_->rough(), kRoughHost);
  }
  Vst3Instance& plugin() { return *plugin_; }

 private:
  std::unique_ptr<Vst3Instance> plugin_;
};

// The factory describes one instrument class, as the bundle's moduleinfo.json does; the class id
// is the one projects are stored under.
TEST_F(Vst3Test, FactoryAndModuleInfoDescribeOneSynthClass) {
  vst3::FactoryInfo factory;
  ASSERT_EQ(vst3Module().factory()->getFactoryInfo(&factory), vst3::kResultOk);
  EXPECT_STREQ(factory.vendor, "Qorvane");
  EXPECT_EQ(factory.flags & vst3::FactoryInfo::kUnicode, vst3::FactoryInfo::kUnicode);
  ASSERT_EQ(vst3Module().factory()->countClasses(), 1);
  void* object = nullptr;
  ASSERT_EQ(vst3Module().factory()->queryInterface(vst3::kIPluginFactory3Iid.data(), &object),
            vst3::kResultOk);
  auto* factory3 = static_cast<vst3::IPluginFactory3*>(object);
  vst3::ClassInfo2 info;
  ASSERT_EQ(factory3->getClassInfo2(0, &info), vst3::kResultOk);
  // The id's bytes as hosts of the platform compare them: on Windows as a COM GUID keeps them.
#if defined(_WIN32)
  const uint8_t kClassId[16] = {0x3B, 0x7E, 0x06, 0x7E, 0x27, 0x46, 0x7F, 0x4F,
                                0xA7, 0x76, 0x71, 0xC2, 0xC3, 0x44, 0x52, 0xD8};
#else
  const uint8_t kClassId[16] = {0x7E, 0x06, 0x7E, 0x3B, 0x46, 0x27, 0x4F, 0x7F,
                                0xA7, 0x76, 0x71, 0xC2, 0xC3, 0x44, 0x52, 0xD8};
#endif
  EXPECT_EQ(std::memcmp(info.cid, kClassId, sizeof kClassId), 0);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Kestrune");
  EXPECT_STREQ(info.subCategories, "Instrument|Synth");
  EXPECT_STREQ(info.version, KESTRUNE_VERSION);
  vst3::ClassInfoW wide;
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), vst3::kResultOk);
  EXPECT_EQ(narrowText(wide.name), "Kestrune");
  EXPECT_EQ(narrowText(wide.version), KESTRUNE_VERSION);
  EXPECT_EQ(vst3Module().factory()->getClassInfo(1, reinterpret_cast<vst3::ClassInfo*>(&info)),
            vst3::kInvalidArgument);
  // Another class id, or an interface the class lacks, makes nothing.
  EXPECT_NE(vst3Module().factory()->createInstance(vst3::kIComponentIid.data(),
                                                   vst3::kIComponentIid.data(), &object),
            vst3::kResultOk);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(vst3Module().factory()->createInstance(info.cid, vst3::kIPlugViewIid.data(), &object),
            vst3::kNoInterface);

  std::ifstream file(std::string(KESTRUNE_VST3_BUNDLE) + "/Contents/Resources/moduleinfo.json");
  std::stringstream json;
  json << file.rdbuf();
  EXPECT_NE(json.str().find("\"CID\": \"7E067E3B46274F7FA77671C2C34452D8\""), std::string::npos);
  EXPECT_NE(json.str().find("\"Version\": \"" KESTRUNE_VERSION "\""), std::string::npos);
  EXPECT_NE(json.str().find("\"Sub Categories\": [\"Instrument\", \"Synth\"]"), std::string::npos);
}

// One event input and one stereo output, both main; single precision only; the setup is taken
// before activation only.
TEST_F(Vst3Test, BusesAndSampleSizes) {
  vst3::IComponent& component = *plugin().component();
  vst3::IAudioProcessor& processor = *plugin().processor();
  EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kInput), 0);
  EXPECT_EQ(component.getBusCount(vst3::kAudio, vst3::kOutput), 1);
  EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kInput), 1);
  EXPECT_EQ(component.getBusCount(vst3::kEvent, vst3::kOutput), 0);
  vst3::BusInfo bus;
  std::memset(&bus, 0xA5, sizeof bus);
  ASSERT_EQ(component.getBusInfo(vst3::kAudio, vst3::kOutput, 0, bus), vst3::kResultOk);
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, vst3::kMain);
  EXPECT_EQ(bus.flags & vst3::kDefaultActive, vst3::kDefaultActive);
  EXPECT_EQ(narrowText(bus.name), "Output");
  ASSERT_EQ(component.getBusInfo(vst3::kEvent, vst3::kInput, 0, bus), vst3::kResultOk);
  EXPECT_EQ(bus.channelCount, 16);
  EXPECT_EQ(bus.busType, vst3::kMain);
  EXPECT_NE(component.getBusInfo(vst3::kAudio, vst3::kOutput, 1, bus), vst3::kResultOk);
  EXPECT_NE(component.getBusInfo(vst3::kAudio, vst3::kInput, 0, bus), vst3::kResultOk);

  vst3::SpeakerArrangement mono = vst3::kSpeakerLeft;
  EXPECT_EQ(processor.setBusArrangements(nullptr, 0, &mono, 1), vst3::kResultFalse);
  vst3::SpeakerArrangement arrangement = 0;
  ASSERT_EQ(processor.getBusArrangement(vst3::kOutput, 0, arrangement), vst3::kResultOk);
  EXPECT_EQ(arrangement, vst3::kStereoArrangement);
  EXPECT_EQ(processor.canProcessSampleSize(vst3::kSample32), vst3::kResultTrue);
  EXPECT_EQ(processor.canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
  vst3::ProcessSetup doubles = {vst3::kRealtime, vst3::kSample64, kBlock, kTestRate};
  EXPECT_EQ(processor.setupProcessing(doubles), vst3::kResultFalse);
  vst3::ProcessSetup noRate = {vst3::kRealtime, vst3::kSample32, kBlock, 0.0};
  EXPECT_EQ(processor.setupProcessing(noRate), vst3::kResultFalse);
  // Processing before activation is refused.
  EXPECT_NE(processor.setProcessing(1), vst3::kResultOk);

  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  vst3::ProcessSetup late = {vst3::kRealtime, vst3::kSample32, kBlock, 48000.0};
  EXPECT_EQ(processor.setupProcessing(late), vst3::kResultFalse);
  // A block of doubles is refused, its buffers untouched.
  double left[kBlock], right[kBlock];
  std::fill(std::begin(left), std::end(left), 7.0);
  double* channels[2] = {left, right};
  vst3::AudioBusBuffers output = {};
  output.numChannels = 2;
  output.channelBuffers64 = channels;
  vst3::ProcessData data = {};
  data.symbolicSampleSize = vst3::kSample64;
  data.numSamples = kBlock;
  data.numOutputs = 1;
  data.outputs = &output;
  EXPECT_NE(processor.process(data), vst3::kResultOk);
  EXPECT_EQ(left[0], 7.0);
}

// The demo phrase through VST 3 as a host plays it (programs as points of the program parameter,
// notes as note events, pitch bends as points of the parameter the mapping names) sounds as the
// VST 2 module plays it, to the bit.
TEST_F(Vst3Test, DemoPhraseRendersAsTheVstModuleBitForBit) {
  HostedEffect finder(pluginModule());
  finder.start(kTestRate, kBlock);
  const Timeline timeline = demoTimeline(finder, kTestRate, kBlock, kDemoFinalTail, true);
  ASSERT_FALSE(timeline.programs.empty());

  const Stereo vst = renderVstTimeline(timeline);
  ASSERT_GT(peakOf(vst), 0.1f);

  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  auto* mapping = plugin().query<vst3::IMidiMapping>(vst3::kIMidiMappingIid);
  ASSERT_NE(mapping, nullptr);
  size_t nextMessage = 0, nextProgram = 0;
  const Stereo vst3 =
      renderVst3(plugin(), timeline.frames, [&](Vst3Block& block, int64_t begin, int64_t end) {
        for (; nextProgram < timeline.programs.size() && timeline.programs[nextProgram].frame < end;
             ++nextProgram)
          block.point(kProgramId, 0, timeline.programs[nextProgram].program / 95.0);
        for (; nextMessage < timeline.messages.size() && timeline.messages[nextMessage].frame < end;
             ++nextMessage) {
          const MidiMessage& m = timeline.messages[nextMessage].message;
          addAsHost(block, *mapping,
                    int32_t(std::max<int64_t>(timeline.messages[nextMessage].frame - begin, 0)),
                    m.status, m.data1, m.data2);
        }
      });
  EXPECT_TRUE(sameBits(vst3, vst));
}

// Points of several queues inside one block take effect at their offsets, in time order across
// the queues: the VST 2 module given the same changes between blocks cut there renders the same.
TEST_F(Vst3Test, ParameterPointsApplyAtTheirOffsetsAcrossQueues) {
  constexpr int32_t kLowPass = 5;
  constexpr int32_t kDepth = 7;
  struct Change {
    int32_t offset;  // in the second block
    int32_t index;
    float value;
  };
  const Change kChanges[] = {{100, kDepth, 0.9f}, {300, kLowPass, 0.25f}, {400, kDepth, 0.2f}};
  const int64_t frames = 4 * kBlock;
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, kBlock);
  fx.sendMidi({{5, 0x90, 45, 120}, {6, 0x90, 69, 120}});
  Stereo vst{size_t(frames)};
  int64_t at = 0;
  auto renderUpTo = [&](int64_t end) {
    fx.renderStereo(&vst.left[size_t(at)], &vst.right[size_t(at)], int32_t(end - at), kBlock);
    at = end;
  };
  renderUpTo(kBlock);
  for (const Change& change : kChanges) {
    renderUpTo(kBlock + change.offset);
    fx.effect()->setParameter(fx.effect(), change.index, change.value);
  }
  renderUpTo(2 * kBlock);
  renderUpTo(frames);

  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  const Stereo vst3 = renderVst3(plugin(), frames, [&](Vst3Block& block, int64_t begin, int64_t) {
    if (begin == 0) {
      block.noteOn(5, 45, 120 / 127.0f);
      block.noteOn(6, 69, 120 / 127.0f);
    }
    // The queues as a host fills them, one parameter after another.
    if (begin == kBlock)
      for (int32_t index : {kLowPass, kDepth})
        for (const Change& change : kChanges)
          if (change.index == index) block.point(vst3::ParamId(index), change.offset, change.value);
  });
  EXPECT_GT(peakOf(vst), 0.01f);
  EXPECT_TRUE(sameBits(vst3, vst));
}

// Ten thousand notes at one offset of a block, far more than the instrument's queue holds, are
// all applied there, as the VST 2 module given them in one list plays them.
TEST_F(Vst3Test, TenThousandNotesAtOneOffsetAreAllApplied) {
  constexpr int kEvents = 10000;
  constexpr int32_t kAt = 100;
  constexpr int kKeys = 48;
  const int64_t frames = 4 * kBlock;
  std::vector<MidiMessage> block;
  for (int k = 0; k < kEvents; ++k) {
    const bool on = (k / kKeys) % 2 == 0;
    block.push_back({kAt, uint8_t(on ? 0x90 : 0x80), uint8_t(36 + k % kKeys), 100});
  }
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, kBlock);
  fx.reserveEvents(block.size());
  {
#if defined(KESTRUNE_REALTIME_CHECKED)
    // The VST 2 module grows its queue for so long a list, as it may; the realtime sanitizer
    // reports the growth, which this reference render is let off.
    __rtsan::ScopedDisabler growthAllowed;
#endif
    fx.sendMidi(block);
  }
  Stereo vst{size_t(frames)};
  fx.renderStereo(vst.left.data(), vst.right.data(), int32_t(frames), kBlock);
  ASSERT_GT(peakOf(vst), 0.01f);

  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  const Stereo vst3 = renderVst3(plugin(), frames, [&](Vst3Block& notes, int64_t begin, int64_t) {
    if (begin != 0) return;
    for (const MidiMessage& m : block) {
      if (m.status == 0x90) {
        notes.noteOn(kAt, m.data1, 100 / 127.0f);
      } else {
        notes.noteOff(kAt, m.data1, 100 / 127.0f);
      }
    }
  });
  EXPECT_TRUE(sameBits(vst3, vst));
}

// Every MIDI velocity v sent as v / 127 plays as v does through VST 2.
TEST_F(Vst3Test, VelocityOfEveryMidiStepComesBackExactly) {
  std::vector<Timed> messages;
  for (int v = 1; v <= 127; ++v) {
    const int64_t at = int64_t(v) * 64;
    messages.push_back({at, 0x90, uint8_t(36 + v % 48), uint8_t(v)});
    messages.push_back({at + 40, 0x80, uint8_t(36 + v % 48), uint8_t(128 - v)});
  }
  const int64_t frames = 128 * 64 + kBlock;
  const Stereo vst = renderVst(messages, frames);
  ASSERT_GT(peakOf(vst), 0.01f);
  EXPECT_TRUE(sameBits(renderVst3Midi(messages, frames), vst));
}

// The controllers the engine reads, each through its mapped hidden parameter, land at their
// offsets as the same MIDI through VST 2: on the first channel alone for those it reads there,
// on every channel for the others; other controllers are not mapped.
TEST_F(Vst3Test, MappedControllersPlayAsTheirMidiAtTheirOffsets) {
  std::vector<Timed> messages = {{5, 0x90, 60, 100}, {7, 0x91, 64, 90}};
  const std::vector<Timed> controllers = {
      {300, 0xE0, 0x11, 0x50}, {600, 0xB0, 7, 70},   {900, 0xB0, 10, 20},   {1200, 0xB0, 11, 90},
      {1500, 0xB0, 101, 0},    {1510, 0xB0, 100, 0}, {1520, 0xB0, 6, 12},   {1530, 0xB0, 38, 0},
      {1800, 0xB0, 20, 99},    {2100, 0xB1, 21, 0},  {2400, 0xB1, 64, 127}, {2450, 0x81, 64, 0},
      {2700, 0xB1, 64, 0},     {3000, 0xB0, 123, 0}, {3100, 0x90, 67, 80},  {3300, 0xB0, 120, 0},
      {3400, 0x90, 62, 80}};
  messages.insert(messages.end(), controllers.begin(), controllers.end());
  const int64_t frames = 8 * kBlock;
  const Stereo vst = renderVst(messages, frames);
  ASSERT_GT(peakOf(vst), 0.01f);
  EXPECT_TRUE(sameBits(renderVst3Midi(messages, frames), vst));

  auto* mapping = plugin().query<vst3::IMidiMapping>(vst3::kIMidiMappingIid);
  ASSERT_NE(mapping, nullptr);
  vst3::ParamId id = 0;
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 1, id), vst3::kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 3, 7, id), vst3::kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 3, vst3::kPitchBend, id), vst3::kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 7, id), vst3::kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 16, 64, id), vst3::kResultFalse);
  // Each mapped parameter is a hidden one of the listing, named for its controller.
  std::map<vst3::ParamId, int> seen;
  for (int16_t channel = 0; channel < 16; ++channel)
    for (int16_t controller : {int16_t(vst3::kPitchBend), int16_t(6), int16_t(7), int16_t(10),
                               int16_t(11), int16_t(38), int16_t(100), int16_t(101), int16_t(20),
                               int16_t(21), int16_t(64), int16_t(120), int16_t(123)}) {
      if (mapping->getMidiControllerAssignment(0, channel, controller, id) != vst3::kResultTrue)
        continue;
      ++seen[id];
      ASSERT_LT(int32_t(id), plugin().controller()->getParameterCount());
      const vst3::ParameterInfo info = infoOf(plugin(), int32_t(id));
      EXPECT_EQ(info.id, id);
      EXPECT_NE(info.flags & vst3::ParameterInfo::kIsHidden, 0);
    }
  EXPECT_EQ(seen.size(), size_t(8 + 16 * 5));
  for (const auto& [mapped, count] : seen)
    EXPECT_EQ(count, 1) << mapped;
  EXPECT_EQ(plugin().controller()->getParameterCount(), kTableParameters + 1 + 8 + 16 * 5);
}

// A host sends back every hidden controller at the value it was shown (Ardour does in its first
// block, restoring a session): the sound is what it would have been without them.
TEST_F(Vst3Test, HiddenControllersSentBackAsShownChangeNoSample) {
  auto render = [](bool sendBack) {
    Vst3Instance plugin(vst3Module());
    EXPECT_TRUE(plugin.start(kTestRate, kBlock));
    const int32_t count = plugin.controller()->getParameterCount();
    return renderVst3(plugin, 8 * kBlock, [&](Vst3Block& block, int64_t begin, int64_t) {
      if (begin != 0) return;
      for (int32_t id = kTableParameters + 1; sendBack && id < count; ++id)
        block.point(vst3::ParamId(id), 0, plugin.controller()->getParamNormalized(id));
      block.noteOn(0, 60, 100 / 127.0f);
    });
  };
  const Stereo plain = render(false);
  ASSERT_GT(peakOf(plain), 0.01f);
  EXPECT_TRUE(sameBits(render(true), plain));
}

// The 24 of the table with the names, units and texts the CLAP module lists, normalised as the
// VST 2 module's values are: defaults, texts both ways and the plain values at the steps.
TEST_F(Vst3Test, ParametersAreTheTableNormalisedAsVst2) {
  ClapModule clap(KESTRUNE_CLAP_MODULE);
  ASSERT_TRUE(clap.ok()) << clap.error();
  ClapInstance reference(clap);
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, kBlock);
  vst3::IEditController& controller = *plugin().controller();
  for (int32_t i = 0; i < kTableParameters; ++i) {
    SCOPED_TRACE(i);
    const vst3::ParameterInfo info = infoOf(plugin(), i);
    clap_param_info_t expected = {};
    ASSERT_TRUE(reference.parameterInfo(uint32_t(i), expected));
    EXPECT_EQ(info.id, vst3::ParamId(i));
    EXPECT_EQ(narrowText(info.title), expected.name);
    EXPECT_EQ(narrowText(info.shortTitle), vstText(fx, effGetParamName, i));
    std::string label = vstText(fx, effGetParamLabel, i);
    if (label.size() >= 2 && label.front() == '[') label = label.substr(1, label.size() - 2);
    EXPECT_EQ(narrowText(info.units), label);
    EXPECT_EQ(info.flags & vst3::ParameterInfo::kCanAutomate, vst3::ParameterInfo::kCanAutomate);
    EXPECT_EQ(info.flags & vst3::ParameterInfo::kIsHidden, 0);
    EXPECT_EQ(info.unitId, vst3::kRootUnitId);
    EXPECT_FLOAT_EQ(float(info.defaultNormalizedValue), vstValue(fx, i));
    EXPECT_EQ(controller.getParamNormalized(vst3::ParamId(i)), double(vstValue(fx, i)));
    EXPECT_EQ(controller.normalizedParamToPlain(vst3::ParamId(i), 0.0), expected.min_value);
    EXPECT_EQ(controller.normalizedParamToPlain(vst3::ParamId(i), 1.0), expected.max_value);
    const bool stepped = (expected.flags & kClapParamIsStepped) != 0;
    EXPECT_EQ(info.stepCount, stepped ? int32_t(expected.max_value - expected.min_value) : 0);
    // A host that shows step k as k / steps gets step k.
    for (int32_t k = 0; k <= info.stepCount && stepped; ++k)
      EXPECT_EQ(controller.normalizedParamToPlain(vst3::ParamId(i), double(k) / info.stepCount),
                expected.min_value + k)
          << k;
    for (double normalized : {0.0, 0.37, 1.0}) {
      const double plain = controller.normalizedParamToPlain(vst3::ParamId(i), normalized);
      const std::string text = plugin().valueText(vst3::ParamId(i), normalized);
      EXPECT_EQ(text, reference.valueText(clap_id(i), plain)) << normalized;
      // The text read back is a value showing the same text.
      double back = -1.0;
      ASSERT_TRUE(plugin().textValue(vst3::ParamId(i), text, back)) << text;
      EXPECT_EQ(plugin().valueText(vst3::ParamId(i), back), text);
    }
  }
  double value = 0.0;
  EXPECT_FALSE(plugin().textValue(3, "plenty", value));
  EXPECT_EQ(plugin().valueText(vst3::ParamId(kPrograms * 4), 0.5), "(refused)");
  vst3::ParameterInfo beyond;
  EXPECT_NE(controller.getParameterInfo(controller.getParameterCount(), beyond), vst3::kResultOk);
  EXPECT_NE(controller.getParameterInfo(-1, beyond), vst3::kResultOk);

  // A value the host sets is the instrument's: the VST 2 module given it shows the same.
  ASSERT_EQ(controller.setParamNormalized(5, 0.25), vst3::kResultOk);
  fx.effect()->setParameter(fx.effect(), 5, 0.25f);
  EXPECT_EQ(controller.getParamNormalized(5), double(vstValue(fx, 5)));
  EXPECT_EQ(plugin().valueText(5, controller.getParamNormalized(5)),
            vstText(fx, effGetParamDisplay, 5) + " Hz");
}

// While processing runs, values reach the sound through process alone: the host's view update
// arriving afterwards with an older value writes nothing back.
TEST_F(Vst3Test, ViewUpdatesWhileProcessingWriteNothingBack) {
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  Vst3Block block;
  block.point(5, 100, 0.4);
  block.point(kProgramId, 0, 30 / 95.0);
  float left[kBlock], right[kBlock];
  ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  vst3::IEditController& controller = *plugin().controller();
  EXPECT_EQ(controller.setParamNormalized(5, 0.1), vst3::kResultOk);
  EXPECT_EQ(controller.setParamNormalized(kProgramId, 3 / 95.0), vst3::kResultOk);
  EXPECT_EQ(controller.getParamNormalized(5), double(0.4f));
  EXPECT_EQ(controller.getParamNormalized(kProgramId), 30 / 95.0);
  // Stopped, the host's set is the change.
  plugin().stop();
  EXPECT_EQ(controller.setParamNormalized(5, 0.1), vst3::kResultOk);
  EXPECT_EQ(controller.getParamNormalized(5), double(0.1f));
}

// Every program's values are shown normalised, a field beyond its knob's range (a Times of 0, an
// LPF of 100 kHz) at the range's nearer end; a host writing back what it was shown, through
// process or its own controls, leaves the sound as it was.
TEST_F(Vst3Test, EveryProgramIsShownNormalisedAndWritingItBackChangesNothing) {
  Vst3Instance playing(vst3Module());
  ASSERT_TRUE(playing.start(kTestRate, kBlock));
  vst3::IEditController& stopped = *plugin().controller();
  float left[kBlock], right[kBlock];
  for (int32_t p = 0; p < kPrograms; ++p) {
    SCOPED_TRACE(p);
    ASSERT_EQ(stopped.setParamNormalized(kProgramId, p / 95.0), vst3::kResultOk);
    Vst3Block choose;
    choose.point(kProgramId, 0, p / 95.0);
    playing.clearNews();
    ASSERT_EQ(playing.process(left, right, kBlock, choose), vst3::kResultOk);
    for (const Vst3ParameterNews& news : playing.news())
      EXPECT_TRUE(news.value >= 0.0 && news.value <= 1.0) << news.id << " " << news.value;
    std::vector<uint8_t> before, playingBefore;
    ASSERT_TRUE(plugin().saveState(before));
    ASSERT_TRUE(playing.saveState(playingBefore));
    Vst3Block writeBack;
    for (int32_t i = 0; i < kTableParameters; ++i) {
      const double shown = stopped.getParamNormalized(vst3::ParamId(i));
      EXPECT_TRUE(shown >= 0.0 && shown <= 1.0) << i << " " << shown;
      EXPECT_EQ(stopped.setParamNormalized(vst3::ParamId(i), shown), vst3::kResultOk);
      writeBack.point(vst3::ParamId(i), 0, playing.controller()->getParamNormalized(i));
    }
    // The hidden controllers too, as Ardour sends every parameter back restoring a session:
    // controllers 20 and 21 are shown at the values that write what the patch holds.
    const int32_t count = playing.controller()->getParameterCount();
    for (int32_t id = kTableParameters + 1; id < count; ++id)
      writeBack.point(vst3::ParamId(id), 0, playing.controller()->getParamNormalized(id));
    ASSERT_EQ(playing.process(left, right, kBlock, writeBack), vst3::kResultOk);
    std::vector<uint8_t> after, playingAfter;
    ASSERT_TRUE(plugin().saveState(after));
    ASSERT_TRUE(playing.saveState(playingAfter));
    EXPECT_EQ(after, before);
    EXPECT_EQ(playingAfter, playingBefore);
  }
}

// The program parameter and the root unit's program list name the bank's 96 programs; a point
// of the program parameter selects one and tells the host every value it moved.
TEST_F(Vst3Test, ProgramParameterAndListAreTheBank) {
  const vst3::ParameterInfo info = infoOf(plugin(), int32_t(kProgramId));
  EXPECT_EQ(narrowText(info.title), "Program");
  EXPECT_EQ(info.stepCount, kPrograms - 1);
  EXPECT_NE(info.flags & vst3::ParameterInfo::kIsProgramChange, 0);
  EXPECT_NE(info.flags & vst3::ParameterInfo::kIsList, 0);
  auto* units = plugin().query<vst3::IUnitInfo>(vst3::kIUnitInfoIid);
  ASSERT_NE(units, nullptr);
  ASSERT_EQ(units->getUnitCount(), 1);
  vst3::UnitInfo unit;
  ASSERT_EQ(units->getUnitInfo(0, unit), vst3::kResultOk);
  EXPECT_EQ(unit.id, vst3::kRootUnitId);
  EXPECT_EQ(unit.parentUnitId, vst3::kNoParentUnitId);
  ASSERT_EQ(units->getProgramListCount(), 1);
  vst3::ProgramListInfo list;
  ASSERT_EQ(units->getProgramListInfo(0, list), vst3::kResultOk);
  EXPECT_EQ(list.id, unit.programListId);
  EXPECT_EQ(list.programCount, kPrograms);
  HostedEffect fx(pluginModule());
  for (int32_t p = 0; p < kPrograms; ++p) {
    vst3::String128 name;
    ASSERT_EQ(units->getProgramName(list.id, p, name), vst3::kResultOk);
    char expected[kVstTextRoom] = {};
    fx.dispatch(effGetProgramNameIndexed, p, 0, expected);
    EXPECT_EQ(narrowText(name), expected) << p;
    if (expected[0] != '\0') {
      EXPECT_EQ(plugin().valueText(kProgramId, p / 95.0), expected);
      double back = -1.0;
      ASSERT_TRUE(plugin().textValue(kProgramId, expected, back));
      EXPECT_EQ(back, p / 95.0);
    }
  }
  vst3::String128 name;
  EXPECT_NE(units->getProgramName(list.id, kPrograms, name), vst3::kResultOk);
  EXPECT_NE(units->getProgramName(list.id + 1, 0, name), vst3::kResultOk);

  // A point of the program parameter selects the program and tells the host the new values.
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  Vst3Block block;
  block.point(kProgramId, 0, 40 / 95.0);
  float left[kBlock], right[kBlock];
  ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  EXPECT_EQ(plugin().controller()->getParamNormalized(kProgramId), 40 / 95.0);
  fx.setProgram(40);
  std::map<vst3::ParamId, double> told;
  for (const Vst3ParameterNews& news : plugin().news())
    told[news.id] = news.value;
  ASSERT_EQ(told.size(), size_t(kTableParameters + 1));
  EXPECT_EQ(told[kProgramId], 40 / 95.0);
  for (int32_t i = 0; i < kTableParameters; ++i)
    EXPECT_EQ(told[vst3::ParamId(i)], double(vstValue(fx, i))) << i;
}

// The component's state is the CLAP module's payload: a round trip sounds the same, whether the
// stream gives it all at once or a byte at a time, and the host is told to read every value again.
TEST_F(Vst3Test, StateRoundTripIsTheClapPayload) {
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  Vst3Block block;
  block.point(kProgramId, 0, 57 / 95.0);
  block.point(5, 0, 0.4);
  float left[kBlock], right[kBlock];
  ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(plugin().saveState(saved));
  ASSERT_EQ(saved.size(), kStateBytes);

  ClapModule clap(KESTRUNE_CLAP_MODULE);
  ClapInstance reference(clap);
  ASSERT_TRUE(reference.loadState(saved));
  std::vector<uint8_t> clapSaved;
  ASSERT_TRUE(reference.saveState(clapSaved));
  EXPECT_EQ(clapSaved, saved);

  auto play = [](Vst3Instance& instance) {
    return renderVst3(instance, 4 * kBlock, [](Vst3Block& notes, int64_t begin, int64_t) {
      if (begin == 0) {
        notes.noteOn(10, 57, 0.8f);
        notes.noteOn(200, 64, 0.6f);
      }
      if (begin == 2 * kBlock) notes.noteOff(100, 57);
    });
  };
  Vst3Instance original(vst3Module());
  ASSERT_TRUE(original.loadState(saved));
  ASSERT_TRUE(original.start(kTestRate, kBlock));
  const Stereo expected = play(original);
  EXPECT_GT(peakOf(expected), 0.01f);
  for (size_t piece : {size_t(0), size_t(1), size_t(5)}) {
    Vst3Instance reopened(vst3Module());
    const int restartsBefore = reopened.restarts();
    ASSERT_TRUE(reopened.loadState(saved, piece)) << piece;
    EXPECT_EQ(reopened.restarts(), restartsBefore + 1);
    EXPECT_EQ(reopened.controller()->getParamNormalized(kProgramId), 57 / 95.0);
    EXPECT_EQ(reopened.controller()->getParamNormalized(5), 0.4f);
    std::vector<uint8_t> again;
    ASSERT_TRUE(reopened.saveState(again));
    EXPECT_EQ(again, saved);
    ASSERT_TRUE(reopened.start(kTestRate, kBlock));
    EXPECT_TRUE(sameBits(play(reopened), expected)) << piece;
  }
}

// Streams that are not ours are refused, and the state is as it was.
TEST_F(Vst3Test, ForeignStateIsRefusedAndChangesNothing) {
  Vst3Instance source(vst3Module());
  ASSERT_EQ(source.controller()->setParamNormalized(kProgramId, 12 / 95.0), vst3::kResultOk);
  std::vector<uint8_t> good;
  ASSERT_TRUE(source.saveState(good));
  ASSERT_EQ(plugin().controller()->setParamNormalized(kProgramId, 70 / 95.0), vst3::kResultOk);
  std::vector<uint8_t> before;
  ASSERT_TRUE(plugin().saveState(before));

  auto changed = [&](auto change) {
    std::vector<uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  const std::vector<std::vector<uint8_t>> foreign = {
      {},
      changed([](auto& b) { b.resize(100); }),
      changed([](auto& b) { b.pop_back(); }),
      changed([](auto& b) { b.push_back(0); }),
      changed([](auto& b) { b[0] ^= 0xFF; }),   // the tag
      changed([](auto& b) { b[4] = 2; }),       // the version
      changed([](auto& b) { b[8] = 96; }),      // the program
      changed([](auto& b) { b[12] ^= 0x5A; }),  // the record's own header
      std::vector<uint8_t>(kStateBytes, 0xA5),
  };
  for (size_t k = 0; k < foreign.size(); ++k) {
    EXPECT_FALSE(plugin().loadState(foreign[k], 3)) << k;
    std::vector<uint8_t> after;
    ASSERT_TRUE(plugin().saveState(after));
    EXPECT_EQ(after, before) << k;
  }
  EXPECT_NE(plugin().component()->setState(nullptr), vst3::kResultOk);
  EXPECT_TRUE(plugin().loadState(good));
  EXPECT_EQ(plugin().controller()->getParamNormalized(kProgramId), 12 / 95.0);
}

// A host that activates the plug-in and never switches processing on gets sound from its first
// block; one that switched it off gets none until it switches it on again.
TEST_F(Vst3Test, AHostThatNeverSwitchesProcessingOnGetsSound) {
  vst3::ProcessSetup setup = {vst3::kRealtime, vst3::kSample32, kBlock, kTestRate};
  ASSERT_EQ(plugin().processor()->setupProcessing(setup), vst3::kResultOk);
  ASSERT_EQ(plugin().component()->setActive(1), vst3::kResultOk);
  Vst3Block block;
  block.noteOn(0, 60, 1.0f);
  float left[kBlock], right[kBlock];
  ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  block.clear();
  ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  EXPECT_GT(*std::max_element(left, left + kBlock), 0.0f);
  ASSERT_EQ(plugin().processor()->setProcessing(0), vst3::kResultOk);
  EXPECT_NE(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  ASSERT_EQ(plugin().processor()->setProcessing(1), vst3::kResultOk);
  EXPECT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  plugin().component()->setActive(0);
}

// Re-activation forgets what sounded, as the CLAP module's does: no voice survives it.
TEST_F(Vst3Test, ReactivationLeavesNoVoiceSounding) {
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  Vst3Block block;
  block.noteOn(0, 60, 1.0f);
  float left[kBlock], right[kBlock];
  ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  block.clear();
  ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
  EXPECT_GT(*std::max_element(left, left + kBlock), 0.0f);
  plugin().stop();
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(plugin().process(left, right, kBlock, block), vst3::kResultOk);
    EXPECT_TRUE(std::all_of(left, left + kBlock, [](float s) { return s == 0.0f; })) << k;
    EXPECT_TRUE(std::all_of(right, right + kBlock, [](float s) { return s == 0.0f; })) << k;
  }
}

}  // namespace
