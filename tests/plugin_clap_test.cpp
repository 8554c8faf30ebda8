// The CLAP module through our CLAP host, reached only through clap_entry: the descriptor, ports
// and lifecycle, events at their frames against the VST 2 module's render of the same MIDI, the
// parameter table against the VST 2 module's, the state, the presets and what bad input gets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define KESTRUNE_REALTIME_CHECKED 1
#endif
#endif

#include "tests/clap_fixture.h"
#include "tests/plugin_fixture.h"
#include "tests/vst_render.h"
#include "tools/render/demo_phrase.h"

namespace {

constexpr uint32_t kBlock = 512;
constexpr clap_id kProgramId = 24;
constexpr uint32_t kParameters = 24;
constexpr int kPrograms = 96;
// VST 2 names and texts are at most this long.
constexpr size_t kVstTextRoom = 64;

// The suite runs twice, the second time through a rough host.
const bool kRoughHost = [] {
  const char* rough = std::getenv("KESTRUNE_CLAP_ROUGH");
  const bool on = rough != nullptr && std::strcmp(rough, "1") == 0;
  ClapInstance::setRoughByDefault(on);
  return on;
}();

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

std::string vstText(HostedEffect& fx, int32_t opcode, int32_t index) {
  char text[kVstTextRoom] = {};
  fx.dispatch(opcode, index, 0, text);
  return text;
}

// The VST 2 display text with its unit, as the CLAP text shows it ("1562 Hz").
std::string vstShown(HostedEffect& fx, int32_t index) {
  std::string label = vstText(fx, effGetParamLabel, index);
  if (label.size() >= 2 && label.front() == '[') label = label.substr(1, label.size() - 2);
  const std::string display = vstText(fx, effGetParamDisplay, index);
  return label.empty() ? display : display + " " + label;
}

std::vector<uint8_t> vstChunk(HostedEffect& fx) {
  void* data = nullptr;
  const intptr_t size = fx.dispatch(effGetChunk, 0, 0, &data);
  const auto* bytes = static_cast<const uint8_t*>(data);
  return {bytes, bytes + size};
}

// The patch record inside a CLAP state: after the tag, the version and the program.
constexpr size_t kStateHeader = 12;
constexpr size_t kStateBytes = kStateHeader + 240;

std::vector<uint8_t> recordOf(const std::vector<uint8_t>& state) {
  return {state.begin() + ptrdiff_t(kStateHeader), state.end()};
}

// A few notes rendered through an instance, to hear what its state makes of them.
Stereo playNotes(ClapInstance& plugin) {
  return renderClap(plugin, 4 * kBlock, [](ClapEventList& events, int64_t begin, int64_t) {
    if (begin == 0) {
      events.noteOn(10, 57, 0.8);
      events.noteOn(200, 64, 0.6);
    }
    if (begin == 2 * kBlock) events.noteOff(5, 57);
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
        if (at(1800)) events.noteOff(t(1800), 64, 0.0, 1);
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

  const Stereo vst = renderVstTimeline(timeline);
  ASSERT_GT(peakOf(vst), 0.1f);

  // The CLAP module: the program as a parameter event at the block's start.
  ClapInstance plugin(clapModule());
  ASSERT_TRUE(plugin.start(kTestRate, kBlock));
  size_t nextMessage = 0, nextProgram = 0;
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

// The 24 of the VST 2 module, in its order with its names (but for the two called Type and the
// two called Attack, told apart for hosts that list parameters by name alone), grouped by module,
// in the units its display shows: the range's ends and the default read as the VST 2 module shows
// them at 0, at 1 and at start; then the program.
TEST_F(ClapTest, ParametersAreTheVstTableInDisplayUnits) {
  const std::map<uint32_t, std::string> kDistinctNames = {
      {8, "Wave Type"}, {17, "Envelope Type"}, {18, "Envelope Attack"}, {21, "Pitch Attack"}};
  ASSERT_EQ(plugin().parameterCount(), kParameters + 1);
  const std::vector<std::string> groups = {
      "Modulation", "Modulation", "Modulation", "Modulation", "Filter",    "Filter",
      "Chorus",     "Chorus",     "Wave form",  "Wave form",  "Wave form", "Wave form",
      "Wave form",  "Wave form",  "Wave form",  "Wave form",  "Wave form", "Envelope",
      "Envelope",   "Envelope",   "Pitch",      "Pitch",      "Pitch",     "Gain"};
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, int32_t(kBlock));
  for (uint32_t i = 0; i < kParameters; ++i) {
    SCOPED_TRACE(i);
    clap_param_info_t info = {};
    ASSERT_TRUE(plugin().parameterInfo(i, info));
    EXPECT_EQ(info.id, i);
    EXPECT_EQ(info.name, kDistinctNames.count(i) != 0 ? kDistinctNames.at(i)
                                                      : vstText(fx, effGetParamName, int32_t(i)));
    EXPECT_EQ(info.module, groups[i]);
    EXPECT_NE(info.flags & kClapParamIsAutomatable, 0u);
    EXPECT_LE(info.min_value, info.default_value);
    EXPECT_LE(info.default_value, info.max_value);
    EXPECT_EQ(plugin().value(i), info.default_value);
    const bool named = i == 8 || i == 17;  // wave type, envelope set
    if (!named) {
      EXPECT_EQ(plugin().valueText(i, info.default_value), vstShown(fx, int32_t(i)));
      const float start = fx.effect()->getParameter(fx.effect(), int32_t(i));
      fx.effect()->setParameter(fx.effect(), int32_t(i), 0.0f);
      EXPECT_EQ(plugin().valueText(i, info.min_value), vstShown(fx, int32_t(i)));
      fx.effect()->setParameter(fx.effect(), int32_t(i), 1.0f);
      EXPECT_EQ(plugin().valueText(i, info.max_value), vstShown(fx, int32_t(i)));
      fx.effect()->setParameter(fx.effect(), int32_t(i), start);
    }
    // Every text reads back as its value.
    for (double v : {info.min_value, info.default_value, info.max_value}) {
      double back = -1.0;
      ASSERT_TRUE(plugin().textValue(i, plugin().valueText(i, v), back)) << v;
      EXPECT_EQ(plugin().valueText(i, back), plugin().valueText(i, v));
    }
  }
  // Stepped: the byte fields; wave types and envelope sets by name.
  clap_param_info_t info = {};
  ASSERT_TRUE(plugin().parameterInfo(4, info));
  EXPECT_EQ(info.min_value, 10.0);
  EXPECT_EQ(info.max_value, 1500.0);
  EXPECT_EQ(info.flags & kClapParamIsStepped, 0u);
  ASSERT_TRUE(plugin().parameterInfo(0, info));
  EXPECT_NE(info.flags & kClapParamIsStepped, 0u);
  ASSERT_TRUE(plugin().parameterInfo(8, info));
  EXPECT_NE(info.flags & kClapParamIsStepped, 0u);
  EXPECT_NE(info.flags & kClapParamIsEnum, 0u);
  std::vector<std::string> names;
  for (double v = 1; v <= 5; ++v)
    names.push_back(plugin().valueText(8, v));
  EXPECT_EQ(names, (std::vector<std::string>{"Sin", "Rect", "Rect2", "Sin-N", "Sin-X"}));
  // The types without a name show their number, as the editor does.
  EXPECT_EQ(plugin().valueText(8, 0), "0");
  double type = 0.0;
  ASSERT_TRUE(plugin().textValue(8, "Sin-N", type));
  EXPECT_EQ(type, 4.0);
  ASSERT_TRUE(plugin().parameterInfo(17, info));
  EXPECT_EQ(plugin().valueText(17, 42), "Pad 1");
  ASSERT_TRUE(plugin().parameterInfo(kProgramId, info));
  EXPECT_STREQ(info.name, "Program");
  EXPECT_EQ(info.max_value, kPrograms - 1);
  EXPECT_NE(info.flags & kClapParamIsStepped, 0u);
  EXPECT_EQ(plugin().valueText(kProgramId, 0), "[*keep]");
  EXPECT_FALSE(plugin().parameterInfo(kParameters + 1, info));
}

// Some programs hold fields beyond what their knobs cover (an LPF of 100 kHz, a modulation of no
// times): the host reads the range's nearer end, and writing back every value it read, as a host
// restoring automation does, leaves the patch as it was.
TEST_F(ClapTest, ValuesStayInTheirRangesAndWritingThemBackChangesNothing) {
  for (int program = 0; program < kPrograms; ++program) {
    SCOPED_TRACE(program);
    ClapEventList events;
    events.param(0, kProgramId, program);
    plugin().flush(events);
    std::vector<uint8_t> before;
    ASSERT_TRUE(plugin().saveState(before));
    events.clear();
    for (uint32_t i = 0; i < kParameters; ++i) {
      clap_param_info_t info = {};
      ASSERT_TRUE(plugin().parameterInfo(i, info));
      const double value = plugin().value(i);
      EXPECT_GE(value, info.min_value) << info.name;
      EXPECT_LE(value, info.max_value) << info.name;
      events.param(0, i, value);
    }
    plugin().flush(events);
    std::vector<uint8_t> after;
    ASSERT_TRUE(plugin().saveState(after));
    EXPECT_EQ(after, before);
  }
}

// The texts of a program other than the first, after it was chosen through the program parameter.
TEST_F(ClapTest, ValueTextsFollowTheChosenProgramAsTheVstDisplayDoes) {
  constexpr int32_t kProgram = 42;
  ClapEventList choose;
  choose.param(0, kProgramId, kProgram);
  plugin().flush(choose);
  EXPECT_EQ(plugin().value(kProgramId), kProgram);
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, int32_t(kBlock));
  fx.setProgram(kProgram);
  for (uint32_t i = 0; i < kParameters; ++i) {
    if (i == 8 || i == 17) continue;
    EXPECT_EQ(plugin().valueText(i, plugin().value(i)), vstShown(fx, int32_t(i))) << i;
  }
}

// A parameter event inside a block takes effect at its frame: the VST 2 module given the same
// change between two blocks cut there renders the same samples.
TEST_F(ClapTest, ParameterEventsApplyAtTheirFrames) {
  constexpr int32_t kLowPass = 5;
  constexpr int64_t kChange = kBlock + 300;
  const int64_t frames = 4 * kBlock;
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, int32_t(kBlock));
  const float start = fx.effect()->getParameter(fx.effect(), kLowPass);
  fx.effect()->setParameter(fx.effect(), kLowPass, 0.25f);
  const double lowPass = std::stod(vstText(fx, effGetParamDisplay, kLowPass));
  fx.effect()->setParameter(fx.effect(), kLowPass, start);
  fx.sendMidi({{5, 0x90, 45, 120}, {6, 0x90, 69, 120}});
  Stereo vst{size_t(frames)};
  const int64_t cuts[] = {0, kBlock, kChange, 2 * kBlock, 3 * kBlock, frames};
  for (size_t c = 0; c + 1 < std::size(cuts); ++c) {
    if (cuts[c] == kChange) fx.effect()->setParameter(fx.effect(), kLowPass, 0.25f);
    fx.renderStereo(&vst.left[size_t(cuts[c])], &vst.right[size_t(cuts[c])],
                    int32_t(cuts[c + 1] - cuts[c]), int32_t(kBlock));
  }

  auto render = [&](int64_t at) {
    ClapInstance plugin(clapModule());
    EXPECT_TRUE(plugin.start(kTestRate, kBlock));
    return renderClap(plugin, frames, [&](ClapEventList& events, int64_t begin, int64_t end) {
      if (begin == 0) {
        events.noteOn(5, 45, 120 / 127.0);
        events.noteOn(6, 69, 120 / 127.0);
      }
      if (at >= begin && at < end) events.param(uint32_t(at - begin), kLowPass, lowPass);
    });
  };
  EXPECT_TRUE(sameBits(render(kChange), vst));
  EXPECT_FALSE(sameBits(render(kChange - 1), vst));
}

TEST_F(ClapTest, FlushAppliesValuesWithoutAudioAndRefusesWhatIsNotAValue) {
  constexpr clap_id kGain = 23;
  ClapEventList events;
  events.param(0, kGain, 150.0);
  plugin().flush(events);
  EXPECT_EQ(plugin().value(kGain), 150.0);
  EXPECT_EQ(plugin().valueText(kGain, 150.0), "150 %");
  // Beyond the range: the nearer end; stepped values go to the nearest step, as in every door; no
  // number and unknown ids: nothing.
  events.clear();
  events.param(0, kGain, 1.0e9);
  plugin().flush(events);
  EXPECT_EQ(plugin().value(kGain), 200.0);
  for (const auto& [sent, taken] : {std::pair{99.75, 100.0}, {99.5, 100.0}, {99.25, 99.0}}) {
    events.clear();
    events.param(0, kGain, sent);
    plugin().flush(events);
    EXPECT_EQ(plugin().value(kGain), taken) << sent;
  }
  events.clear();
  events.param(0, kGain, 99.0);
  plugin().flush(events);
  events.clear();
  events.param(0, kGain, NAN);
  events.param(0, kGain, INFINITY);
  events.param(0, 999, 1.0);
  events.param(0, kProgramId, -INFINITY);
  plugin().flush(events);
  EXPECT_EQ(plugin().value(kGain), 99.0);
  EXPECT_EQ(plugin().value(kProgramId), 0.0);
  EXPECT_EQ(plugin().value(999), -1.0);
  EXPECT_EQ(plugin().valueText(kGain, NAN), "(refused)");
  EXPECT_EQ(plugin().valueText(999, 1.0), "(refused)");
  double v = 0.0;
  EXPECT_FALSE(plugin().textValue(kGain, "loud", v));
  EXPECT_FALSE(plugin().textValue(kGain, "50 Hz", v));
  EXPECT_FALSE(plugin().textValue(999, "1", v));
  ASSERT_TRUE(plugin().textValue(kGain, "250", v));
  EXPECT_EQ(v, 200.0);
  ASSERT_TRUE(plugin().textValue(kProgramId, plugin().valueText(kProgramId, 31), v));
  EXPECT_EQ(v, 31.0);
  // The same while active but not processing.
  ASSERT_TRUE(plugin().activate(kTestRate, kBlock));
  events.clear();
  events.param(0, kGain, 10.0);
  plugin().flush(events);
  EXPECT_EQ(plugin().value(kGain), 10.0);
}

// A saved state loaded into a new instance plays sample for sample the same, and shows the same
// program; the stream may come in pieces.
TEST_F(ClapTest, StateRoundTripSoundsTheSame) {
  ClapEventList events;
  events.param(0, kProgramId, 57);
  events.param(0, 5, 2200.0);
  plugin().flush(events);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(plugin().saveState(saved));
  ASSERT_EQ(saved.size(), kStateBytes);
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  const Stereo original = playNotes(plugin());

  ClapInstance reopened(clapModule());
  ASSERT_TRUE(reopened.loadState(saved, 7));
  // Every value may be another now: the host is told to read them again.
  EXPECT_EQ(reopened.rescans(), 1);
  EXPECT_EQ(reopened.value(kProgramId), 57.0);
  EXPECT_EQ(reopened.value(5), plugin().value(5));
  std::vector<uint8_t> again;
  ASSERT_TRUE(reopened.saveState(again));
  EXPECT_EQ(again, saved);
  ASSERT_TRUE(reopened.start(kTestRate, kBlock));
  const Stereo replayed = playNotes(reopened);
  EXPECT_GT(peakOf(original), 0.01f);
  EXPECT_TRUE(sameBits(replayed, original));
}

// Streams that are not ours are refused, and the state is as it was.
TEST_F(ClapTest, ForeignStateIsRefusedAndChangesNothing) {
  ClapEventList events;
  events.param(0, kProgramId, 12);
  plugin().flush(events);
  std::vector<uint8_t> good;
  ASSERT_TRUE(plugin().saveState(good));

  ClapInstance other(clapModule());
  events.clear();
  events.param(0, kProgramId, 70);
  other.flush(events);
  std::vector<uint8_t> before;
  ASSERT_TRUE(other.saveState(before));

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
      changed([](auto& b) { b[0] ^= 0xFF; }),             // the tag
      changed([](auto& b) { b[4] = 2; }),                 // the version
      changed([](auto& b) { b[8] = 96; }),                // the program
      changed([](auto& b) { b[kStateHeader] ^= 0x5A; }),  // the record's own header
      std::vector<uint8_t>(kStateBytes, 0xA5),
  };
  for (size_t k = 0; k < foreign.size(); ++k) {
    EXPECT_FALSE(other.loadState(foreign[k])) << k;
    std::vector<uint8_t> after;
    ASSERT_TRUE(other.saveState(after));
    EXPECT_EQ(after, before) << k;
  }
  // A stream that fails while read.
  const auto* state = other.extension<clap_plugin_state_t>(kClapExtState);
  const clap_istream_t failing = {
      nullptr, [](const clap_istream_t*, void*, uint64_t) { return int64_t(-1); }};
  EXPECT_FALSE(state->load(other.plugin(), &failing));
  const clap_ostream_t full = {
      nullptr, [](const clap_ostream_t*, const void*, uint64_t) { return int64_t(0); }};
  EXPECT_FALSE(state->save(other.plugin(), &full));
  EXPECT_TRUE(other.loadState(good));
  EXPECT_EQ(other.value(kProgramId), 12.0);
}

// The discovery factory lists the bank's named programs inside the module; loading each is
// selecting that program in the VST 2 module.
TEST_F(ClapTest, PresetsAreTheNamedProgramsAndLoadAsTheVstModuleSelectsThem) {
  const std::vector<ClapPreset> presets = discoverPresets(clapModule());
  ASSERT_EQ(presets.size(), 91u);
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, int32_t(kBlock));
  for (const ClapPreset& preset : presets) {
    SCOPED_TRACE(preset.name);
    EXPECT_EQ(preset.locationKind, kClapPresetLocationPlugin);
    EXPECT_EQ(preset.pluginIds, std::vector<std::string>{"clap:com.qorvane.kestrune"});
    ASSERT_TRUE(plugin().loadPreset(preset.loadKey.c_str()));
    const int32_t program = std::stoi(preset.loadKey);
    fx.setProgram(program);
    EXPECT_EQ(preset.name, fx.programName());
    EXPECT_EQ(plugin().value(kProgramId), program);
    EXPECT_EQ(plugin().valueText(kProgramId, program), preset.name);
    std::vector<uint8_t> state;
    ASSERT_TRUE(plugin().saveState(state));
    EXPECT_EQ(recordOf(state), vstChunk(fx));
  }
  const int rescans = plugin().rescans();
  EXPECT_GE(rescans, 91);
  EXPECT_FALSE(plugin().loadPreset("96"));
  EXPECT_FALSE(plugin().loadPreset("seven"));
  EXPECT_FALSE(plugin().loadPreset(nullptr));
  const auto* load = plugin().extension<clap_plugin_preset_load_t>(kClapExtPresetLoad);
  EXPECT_FALSE(load->from_location(plugin().plugin(), kClapPresetLocationFile, "/tmp/x", "3"));
}

// A program chosen by an event moves every value: the plug-in asks for the main thread once, and
// there tells the host to re-read the values; from a block and from a flush alike.
TEST_F(ClapTest, ProgramChangeFromAnEventHasTheHostRereadTheValues) {
  constexpr clap_id kLowPass = 5;
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  Stereo out{kBlock};
  ClapEventList events;
  events.param(100, kProgramId, 7);
  ASSERT_EQ(plugin().process(out.left.data(), out.right.data(), kBlock, events),
            kClapProcessContinue);
  events.clear();
  ASSERT_EQ(plugin().process(out.left.data(), out.right.data(), kBlock, events),
            kClapProcessContinue);
  EXPECT_EQ(plugin().callbackRequests(), 1);
  EXPECT_EQ(plugin().rescans(), 0);
  plugin().runMainThreadCallback();
  EXPECT_EQ(plugin().rescans(), 1);
  EXPECT_EQ(plugin().value(kProgramId), 7.0);

  // The same program again moves nothing.
  events.param(0, kProgramId, 7);
  events.param(0, kLowPass, 2000.0);
  ASSERT_EQ(plugin().process(out.left.data(), out.right.data(), kBlock, events),
            kClapProcessContinue);
  EXPECT_EQ(plugin().callbackRequests(), 0);

  plugin().stopProcessing();
  plugin().deactivate();
  events.clear();
  events.param(0, kProgramId, 31);
  plugin().flush(events);
  EXPECT_EQ(plugin().callbackRequests(), 1);
  plugin().runMainThreadCallback();
  EXPECT_EQ(plugin().rescans(), 2);
  EXPECT_EQ(plugin().value(kProgramId), 31.0);
}

// Events out of order or past the block are placed where the walk stands or at its end; every
// sample stays a number.
TEST_F(ClapTest, EventsOutOfOrderOrBeyondTheBlockAreKept) {
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  ClapEventList events;
  events.noteOn(400, 60, 0.9);
  events.noteOn(100, 64, 0.9);    // before the one already placed
  events.param(9000, 23, 200.0);  // past the block
  events.noteOn(kBlock + 40, 67, 0.9);
  events.noteOn(0, 300, 0.9);  // no such key
  events.noteOn(0, 60, NAN);
  events.noteOn(0, 60, 0.9, 16);  // no such channel
  events.noteOn(0, -1, 0.9);      // a note starts on one key
  clap_event_header_t stray = {sizeof stray, 0, 7, kClapEventNoteOn, 0};
  events.raw(&stray, sizeof stray);  // another event space
  clap_event_header_t shortNote = {sizeof shortNote, 0, kClapCoreEventSpace, kClapEventNoteOn, 0};
  events.raw(&shortNote, sizeof shortNote);
  Stereo out{kBlock};
  ASSERT_EQ(plugin().process(out.left.data(), out.right.data(), kBlock, events),
            kClapProcessContinue);
  EXPECT_EQ(plugin().value(23), 200.0);
  events.clear();
  for (int k = 0; k < 8; ++k) {
    ASSERT_EQ(plugin().process(out.left.data(), out.right.data(), kBlock, events),
              kClapProcessContinue);
    for (size_t i = 0; i < kBlock; ++i)
      ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
  }
  EXPECT_GT(peakOf(out), 0.01f);
}

// What moves without the host's own write reaches the host as output values at the frame that
// moved them, each the value the host then reads: the controllers that write the modulation level
// and the attack, the pitch values an envelope set brings, every value a program brings; from a
// block and from a flush.
TEST_F(ClapTest, ValuesMovedWithoutTheHostsWriteAreToldAtTheirFrame) {
  constexpr uint32_t kAt = 300;
  std::vector<clap_id> every;
  for (clap_id id = 0; id < kParameters; ++id)
    every.push_back(id);
  struct MoveCase {
    const char* what;
    bool flushed;
    std::function<void(ClapEventList&, uint32_t)> send;
    std::vector<clap_id> told;
  };
  const MoveCase cases[] = {
      {"controller 20", false, [](auto& e, uint32_t t) { e.midi(t, 0xB0, 20, 99); }, {0}},
      {"controller 21", false, [](auto& e, uint32_t t) { e.midi(t, 0xB3, 21, 30); }, {18}},
      {"envelope set", false, [](auto& e, uint32_t t) { e.param(t, 17, 42); }, {20, 21, 22}},
      {"envelope set, flushed",
       true,
       [](auto& e, uint32_t t) { e.param(t, 17, 42); },
       {20, 21, 22}},
      {"program", false, [](auto& e, uint32_t t) { e.param(t, kProgramId, 42); }, every},
      {"program, flushed", true, [](auto& e, uint32_t t) { e.param(t, kProgramId, 42); }, every},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClapInstance plugin(clapModule());
    ASSERT_TRUE(plugin.start(kTestRate, kBlock));
    ClapEventList events;
    c.send(events, c.flushed ? 0 : kAt);
    if (c.flushed) {
      plugin.flush(events);
    } else {
      Stereo out{kBlock};
      ASSERT_EQ(plugin.process(out.left.data(), out.right.data(), kBlock, events),
                kClapProcessContinue);
    }
    std::vector<clap_id> told;
    for (const ClapParameterNews& n : plugin.news()) {
      ASSERT_EQ(n.type, kClapEventParamValue);
      EXPECT_EQ(n.time, c.flushed ? 0 : kAt);
      EXPECT_EQ(n.value, plugin.value(n.id)) << n.id;
      told.push_back(n.id);
    }
    EXPECT_EQ(told, c.told);
  }
}

// A value addressed to one note, key, channel or port is a modulation of that voice, which no
// parameter declares: it changes nothing, rather than the whole patch.
TEST_F(ClapTest, ValuesAddressedToANoteChangeNothing) {
  constexpr clap_id kGain = 23;
  struct Address {
    int32_t noteId;
    int16_t port, channel, key;
  };
  const Address addresses[] = {
      {7, -1, -1, -1}, {-1, 0, -1, -1}, {-1, -1, 3, -1}, {-1, -1, -1, 60}, {0, 0, 0, 60}};
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  std::vector<uint8_t> before;
  ASSERT_TRUE(plugin().saveState(before));
  ClapEventList events;
  for (const Address& a : addresses) {
    for (clap_id id : {kGain, kProgramId}) {
      clap_event_param_value_t event = {};
      event.header = {sizeof event, 0, kClapCoreEventSpace, kClapEventParamValue, 0};
      event.param_id = id;
      event.note_id = a.noteId;
      event.port_index = a.port;
      event.channel = a.channel;
      event.key = a.key;
      event.value = 17.0;
      events.raw(&event, sizeof event);
    }
  }
  Stereo out{kBlock};
  ASSERT_EQ(plugin().process(out.left.data(), out.right.data(), kBlock, events),
            kClapProcessContinue);
  plugin().flush(events);
  std::vector<uint8_t> after;
  ASSERT_TRUE(plugin().saveState(after));
  EXPECT_EQ(after, before);
}

// Every program has a text, and each text finds its program again; so does the number alone.
TEST_F(ClapTest, EveryProgramHasATextThatFindsIt) {
  std::set<std::string> texts;
  for (int program = 0; program < kPrograms; ++program) {
    SCOPED_TRACE(program);
    const std::string text = plugin().valueText(kProgramId, program);
    EXPECT_FALSE(text.empty());
    texts.insert(text);
    double back = -1.0;
    ASSERT_TRUE(plugin().textValue(kProgramId, text, back)) << text;
    EXPECT_EQ(back, program);
    ASSERT_TRUE(plugin().textValue(kProgramId, std::to_string(program), back));
    EXPECT_EQ(back, program);
  }
  EXPECT_EQ(texts.size(), size_t(kPrograms));
  // The empty slots are told by their numbers.
  EXPECT_EQ(plugin().valueText(kProgramId, 93), "093");
}

// A held note through the ways a host stops what sounds: reset and re-activation leave nothing,
// the effects' memory included, so the next block is silence; a choke, of the key or of every
// key or channel, stops the voice at once where a note's end lets it ring out.
TEST_F(ClapTest, ResetsAndChokesLeaveNothingSounding) {
  constexpr int32_t kProgram = 42;  // a pad: long enough a release to outlast the wait below
  constexpr int kHeld = 40;
  constexpr int kWait = 20;
  struct StopCase {
    const char* what;
    std::function<void(ClapInstance&, ClapEventList&)> stop;
    bool silentAtOnce;
  };
  const StopCase cases[] = {
      {"reset", [](auto& p, auto&) { p.plugin()->reset(p.plugin()); }, true},
      {"re-activation",
       [](auto& p, auto&) {
         p.deactivate();
         ASSERT_TRUE(p.start(kTestRate, kBlock));
       },
       true},
      {"choke of the key", [](auto&, auto& e) { e.choke(0, 60, 0); }, false},
      {"choke of every key", [](auto&, auto& e) { e.choke(0, -1, 0); }, false},
      {"choke of every channel", [](auto&, auto& e) { e.choke(0, 60, -1); }, false},
      {"choke of everything", [](auto&, auto& e) { e.choke(0, -1, -1); }, false},
  };
  auto sound = [&](const std::function<void(ClapInstance&, ClapEventList&)>& stop, bool atOnce) {
    ClapInstance plugin(clapModule());
    EXPECT_TRUE(plugin.start(kTestRate, kBlock));
    Stereo out{kBlock};
    ClapEventList events;
    events.param(0, kProgramId, kProgram);
    events.noteOn(0, 60, 0.9);
    for (int b = 0; b < kHeld; ++b) {
      plugin.process(out.left.data(), out.right.data(), kBlock, events);
      events.clear();
    }
    EXPECT_GT(peakOf(out), 0.01f);
    stop(plugin, events);
    for (int b = 0; b < (atOnce ? 1 : kWait); ++b) {
      plugin.process(out.left.data(), out.right.data(), kBlock, events);
      events.clear();
    }
    return peakOf(out);
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sound(c.stop, c.silentAtOnce), 0.0f);
  }
  // A note's end, for comparison, still sounds then.
  EXPECT_GT(sound([](auto&, auto& e) { e.noteOff(0, 60); }, false), 0.001f);
}

// Ten thousand notes at one frame, far more than the queue holds, are all applied there: the
// render is the VST 2 module's given the same MIDI.
TEST_F(ClapTest, TenThousandEventsAtOneFrameAreAllApplied) {
  constexpr int kEvents = 10000;
  constexpr uint32_t kAt = 100;
  constexpr int kKeys = 48;
  const int64_t frames = 4 * kBlock;
  std::vector<Timed> midi;
  for (int k = 0; k < kEvents; ++k) {
    const bool on = (k / kKeys) % 2 == 0;
    midi.push_back({kAt, uint8_t(on ? 0x90 : 0x80), uint8_t(36 + k % kKeys), 100});
  }
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, int32_t(kBlock));
  fx.reserveEvents(midi.size());
  std::vector<MidiMessage> block;
  for (const Timed& m : midi)
    block.push_back({int32_t(m.frame), m.status, m.data1, m.data2});
  {
#if defined(KESTRUNE_REALTIME_CHECKED)
    // The VST 2 module grows its queue for so long a list, as it may; the realtime sanitizer
    // reports the growth, which this reference render is let off.
    __rtsan::ScopedDisabler growthAllowed;
#endif
    fx.sendMidi(block);
  }
  Stereo vst{size_t(frames)};
  fx.renderStereo(vst.left.data(), vst.right.data(), int32_t(frames), int32_t(kBlock));
  ASSERT_GT(peakOf(vst), 0.01f);

  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  const Stereo clap =
      renderClap(plugin(), frames, [&](ClapEventList& events, int64_t begin, int64_t) {
        if (begin != 0) return;
        for (int k = 0; k < kEvents; ++k) {
          if (midi[size_t(k)].status == 0x90) {
            events.noteOn(kAt, midi[size_t(k)].data1, 100 / 127.0);
          } else {
            events.noteOff(kAt, midi[size_t(k)].data1, 100 / 127.0);
          }
        }
      });
  EXPECT_TRUE(sameBits(clap, vst));
  EXPECT_TRUE(sameBits(renderClapMidi(midi, frames), vst));
}

// The state saved while the audio thread changes programs, and states are loaded beside it, holds
// a program and the patch that program gave, read together.
TEST_F(ClapTest, StateSavedWhileProgramsChangeHoldsTheProgramWithItsPatch) {
  constexpr int32_t kChoices[] = {5, 40, 77};
  constexpr int kBlocks = 300;
  std::map<uint32_t, std::vector<uint8_t>> records;
  std::vector<std::vector<uint8_t>> states;
  for (int32_t program : kChoices) {
    ClapInstance chooser(clapModule());
    ClapEventList choose;
    choose.param(0, kProgramId, program);
    chooser.flush(choose);
    std::vector<uint8_t> state;
    ASSERT_TRUE(chooser.saveState(state));
    records[uint32_t(program)] = recordOf(state);
    states.push_back(state);
  }
  ASSERT_TRUE(plugin().start(kTestRate, kBlock));
  std::vector<ClapEventList> lists(kBlocks);
  for (int b = 0; b < kBlocks; ++b)
    lists[size_t(b)].param(uint32_t(b % kBlock), kProgramId, kChoices[b % std::size(kChoices)]);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    Stereo out{kBlock};
    for (const ClapEventList& events : lists)
      plugin().process(out.left.data(), out.right.data(), kBlock, events);
    done = true;
  });
  int mismatches = 0;
  size_t round = 0;
  do {
    EXPECT_TRUE(plugin().loadState(states[round++ % states.size()]));
    std::vector<uint8_t> state;
    if (!plugin().saveState(state)) continue;
    const uint32_t program = uint32_t(state[8]) | uint32_t(state[9]) << 8;
    const auto found = records.find(program);
    if (found != records.end() && found->second != recordOf(state)) ++mismatches;
  } while (!done);
  audio.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
