// The CLAP module through our CLAP host, reached only through clap_entry: the descriptor, ports
// and lifecycle, events at their frames against the VST 2 module's render of the same MIDI, the
// parameter table against the VST 2 module's, the state, the presets and what bad input gets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin_fixture.h"
#include "tools/clap_host/clap_host.h"
#include "tools/render/demo_phrase.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr clap_id kProgramId = 24;
constexpr uint32_t kParameters = 24;
constexpr int kPrograms = 96;
// VST 2 names and texts are at most this long.
constexpr size_t kVstTextRoom = 64;

const ClapModule& clapModule() {
  static const ClapModule module(KESTRUNE_CLAP_MODULE);
  return module;
}

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(size_t frames = 0) : left(frames), right(frames) {}
};

bool sameBits(const Stereo& a, const Stereo& b) {
  return a.left.size() == b.left.size() &&
         std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
         std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

float peakOf(const Stereo& s) {
  float peak = 0.0f;
  for (size_t i = 0; i < s.left.size(); ++i)
    peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
  return peak;
}

// One MIDI message at its frame of the whole render.
struct Timed {
  int64_t frame;
  uint8_t status, data1, data2;
};

// The messages rendered through the VST 2 module in blocks of kBlock.
Stereo renderVst(const std::vector<Timed>& messages, int64_t frames, int32_t program = -1) {
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, int32_t(kBlock));
  if (program >= 0) fx.setProgram(program);
  Stereo out{size_t(frames)};
  size_t next = 0;
  for (int64_t begin = 0; begin < frames; begin += kBlock) {
    const int64_t end = std::min<int64_t>(begin + kBlock, frames);
    std::vector<MidiMessage> block;
    for (; next < messages.size() && messages[next].frame < end; ++next)
      block.push_back({int32_t(messages[next].frame - begin), messages[next].status,
                       messages[next].data1, messages[next].data2});
    if (!block.empty()) fx.sendMidi(block);
    fx.renderStereo(&out.left[size_t(begin)], &out.right[size_t(begin)], int32_t(end - begin),
                    int32_t(kBlock));
  }
  return out;
}

// The same through the CLAP module; make adds each block's events, MIDI given as MIDI events.
template <class Make>
Stereo renderClap(ClapInstance& plugin, int64_t frames, Make make) {
  Stereo out{size_t(frames)};
  ClapEventList events;
  for (int64_t begin = 0; begin < frames; begin += kBlock) {
    const int64_t end = std::min<int64_t>(begin + kBlock, frames);
    events.clear();
    make(events, begin, end);
    EXPECT_EQ(plugin.process(&out.left[size_t(begin)], &out.right[size_t(begin)],
                             uint32_t(end - begin), events),
              kClapProcessContinue);
  }
  return out;
}

Stereo renderClapMidi(const std::vector<Timed>& messages, int64_t frames) {
  ClapInstance plugin(clapModule());
  EXPECT_TRUE(plugin.start(kTestRate, kBlock));
  size_t next = 0;
  return renderClap(plugin, frames, [&](ClapEventList& events, int64_t begin, int64_t end) {
    for (; next < messages.size() && messages[next].frame < end; ++next)
      events.midi(uint32_t(messages[next].frame - begin), messages[next].status,
                  messages[next].data1, messages[next].data2);
  });
}

class ClapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(clapModule().ok()) << clapModule().error();
    plugin_ = std::make_unique<ClapInstance>(clapModule());
    ASSERT_TRUE(plugin_->ok()) << plugin_->error();
  }
  ClapInstance& plugin() { return *plugin_; }

 private:
  std::unique_ptr<ClapInstance> plugin_;
};

TEST_F(ClapTest, FactoryOffersOneInstrumentDescribedAsSuch) {
  const clap_plugin_factory_t* factory = clapModule().pluginFactory();
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(factory->get_plugin_count(factory), 1u);
  EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "com.qorvane.kestrune");
  EXPECT_STREQ(d->name, "Kestrune");
  EXPECT_STREQ(d->vendor, "Qorvane");
  EXPECT_EQ(d->clap_version.major, 1u);
  std::vector<std::string> features;
  for (const char* const* f = d->features; *f != nullptr; ++f)
    features.push_back(*f);
  EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
  EXPECT_STREQ(plugin().plugin()->desc->id, d->id);
  // Other ids, and hosts of another major version, get nothing.
  EXPECT_FALSE(ClapInstance(clapModule(), "com.qorvane.other").ok());
  clap_host_t old = {};
  old.clap_version = {0, 9, 0};
  EXPECT_EQ(factory->create_plugin(factory, &old, d->id), nullptr);
  EXPECT_EQ(clapModule().entry()->get_factory("clap.no-such-factory"), nullptr);
}

TEST_F(ClapTest, PortsAreOneNoteInputAndOneStereoOutput) {
  const auto* audio = plugin().extension<clap_plugin_audio_ports_t>(kClapExtAudioPorts);
  const auto* notes = plugin().extension<clap_plugin_note_ports_t>(kClapExtNotePorts);
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(notes, nullptr);
  const clap_plugin_t* p = plugin().plugin();
  EXPECT_EQ(audio->count(p, true), 0u);
  ASSERT_EQ(audio->count(p, false), 1u);
  clap_audio_port_info_t out = {};
  ASSERT_TRUE(audio->get(p, 0, false, &out));
  EXPECT_EQ(out.channel_count, 2u);
  EXPECT_STREQ(out.port_type, "stereo");
  EXPECT_NE(out.flags & kClapAudioPortIsMain, 0u);
  EXPECT_FALSE(audio->get(p, 1, false, &out));
  EXPECT_FALSE(audio->get(p, 0, true, &out));

  EXPECT_EQ(notes->count(p, false), 0u);
  ASSERT_EQ(notes->count(p, true), 1u);
  clap_note_port_info_t in = {};
  ASSERT_TRUE(notes->get(p, 0, true, &in));
  EXPECT_EQ(in.supported_dialects, kClapNoteDialectClap | kClapNoteDialectMidi);
  EXPECT_FALSE(notes->get(p, 0, false, &in));
}

TEST_F(ClapTest, CallsOutOfOrderAreRefused) {
  float left[kBlock], right[kBlock];
  ClapEventList none;
  EXPECT_EQ(plugin().process(left, right, kBlock, none), kClapProcessError);
  EXPECT_FALSE(plugin().plugin()->start_processing(plugin().plugin()));
  EXPECT_FALSE(plugin().plugin()->init(plugin().plugin()));
  EXPECT_FALSE(plugin().plugin()->activate(plugin().plugin(), 0.0, 1, kBlock));
  EXPECT_FALSE(plugin().plugin()->activate(plugin().plugin(), NAN, 1, kBlock));
  ASSERT_TRUE(plugin().activate(kTestRate, kBlock));
  EXPECT_FALSE(plugin().plugin()->activate(plugin().plugin(), kTestRate, 1, kBlock));
  // Active but not processing.
  EXPECT_EQ(plugin().process(left, right, kBlock, none), kClapProcessError);
  ASSERT_TRUE(plugin().startProcessing());
  // No outputs to write to.
  clap_process_t bare = {};
  bare.frames_count = kBlock;
  EXPECT_EQ(plugin().process(bare), kClapProcessError);
  EXPECT_EQ(plugin().process(left, right, kBlock, none), kClapProcessContinue);
  plugin().deactivate();
  EXPECT_EQ(plugin().process(left, right, kBlock, none), kClapProcessError);
}

// Each CLAP note event against the MIDI message the VST 2 module is given for it, at odd frames
// across blocks: the renders agree bit for bit.
TEST_F(ClapTest, NotesReachTheEngineAsTheVstEventsDo) {
  const int64_t frames = 6 * kBlock;
  const std::vector<Timed> midi = {
      {3, 0x90, 60, 100},    {700, 0x91, 64, 127}, {701, 0xB0, 1, 90},  {1100, 0xE0, 0, 80},
      {1500, 0x80, 60, 64},  {1800, 0x81, 64, 0},  {2000, 0x92, 67, 1}, {2300, 0x82, 67, 0},
      {2400, 0x90, 48, 100}, {2401, 0xB0, 123, 0},
  };
  const Stereo vst = renderVst(midi, frames);
  ASSERT_GT(peakOf(vst), 0.01f);

  ClapInstance notes(clapModule());
  ASSERT_TRUE(notes.start(kTestRate, kBlock));
  const Stereo clap =
      renderClap(notes, frames, [&](ClapEventList& events, int64_t begin, int64_t end) {
        auto at = [&](int64_t frame) { return frame >= begin && frame < end; };
        auto t = [&](int64_t frame) { return uint32_t(frame - begin); };
        if (at(3)) events.noteOn(t(3), 60, 100 / 127.0);
        if (at(700)) events.noteOn(t(700), 64, 1.0, 1);
        if (at(701)) events.midi(t(701), 0xB0, 1, 90);
        if (at(1100)) events.midi(t(1100), 0xE0, 0, 80);
        if (at(1500)) events.noteOff(t(1500), 60, 64 / 127.0);
        if (at(1800)) events.choke(t(1800), 64, 1);
        // The quietest note a CLAP velocity gives still sounds.
        if (at(2000)) events.noteOn(t(2000), 67, 0.0001, 2);
        if (at(2300)) events.noteOff(t(2300), 67, 0.0, 2);
        if (at(2400)) events.noteOn(t(2400), 48, 100 / 127.0);
        // Every key of the channel let go.
        if (at(2401)) events.noteOff(t(2401), -1, 0.0, 0);
      });
  EXPECT_TRUE(sameBits(clap, vst));
  EXPECT_TRUE(sameBits(renderClapMidi(midi, frames), vst));
}

TEST_F(ClapTest, DemoPhraseRendersAsTheVstModuleBitForBit) {
  HostedEffect finder(pluginModule());
  finder.start(kTestRate, int32_t(kBlock));
  const Timeline timeline = demoTimeline(finder, kTestRate, int32_t(kBlock), kDemoFinalTail, true);
  ASSERT_FALSE(timeline.programs.empty());

  // The VST 2 module as the render tool plays it: programs between blocks, MIDI at offsets.
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, int32_t(kBlock));
  Stereo vst{size_t(timeline.frames)};
  size_t nextMessage = 0, nextProgram = 0;
  for (int64_t begin = 0; begin < timeline.frames; begin += kBlock) {
    const int64_t end = std::min<int64_t>(begin + kBlock, timeline.frames);
    for (; nextProgram < timeline.programs.size() && timeline.programs[nextProgram].frame < end;
         ++nextProgram)
      fx.setProgram(timeline.programs[nextProgram].program);
    std::vector<MidiMessage> block;
    for (; nextMessage < timeline.messages.size() && timeline.messages[nextMessage].frame < end;
         ++nextMessage) {
      MidiMessage m = timeline.messages[nextMessage].message;
      m.deltaFrames = int32_t(std::max<int64_t>(timeline.messages[nextMessage].frame - begin, 0));
      block.push_back(m);
    }
    if (!block.empty()) fx.sendMidi(block);
    fx.renderStereo(&vst.left[size_t(begin)], &vst.right[size_t(begin)], int32_t(end - begin),
                    int32_t(kBlock));
  }
  ASSERT_GT(peakOf(vst), 0.1f);

  // The CLAP module: the program as a parameter event at the block's start.
  ClapInstance plugin(clapModule());
  ASSERT_TRUE(plugin.start(kTestRate, kBlock));
  nextMessage = nextProgram = 0;
  const Stereo clap =
      renderClap(plugin, timeline.frames, [&](ClapEventList& events, int64_t begin, int64_t end) {
        for (; nextProgram < timeline.programs.size() && timeline.programs[nextProgram].frame < end;
             ++nextProgram)
          events.param(0, kProgramId, timeline.programs[nextProgram].program);
        for (; nextMessage < timeline.messages.size() && timeline.messages[nextMessage].frame < end;
             ++nextMessage) {
          const MidiMessage& m = timeline.messages[nextMessage].message;
          events.midi(uint32_t(std::max<int64_t>(timeline.messages[nextMessage].frame - begin, 0)),
                      m.status, m.data1, m.data2);
        }
      });
  EXPECT_TRUE(sameBits(clap, vst));
}

}  // namespace
