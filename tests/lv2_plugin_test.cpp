// The LV2 plug-in through a lilv host, as LV2 hosts meet it: its ports against the parameter
// table, the demo phrase against the VST 2 module's render, control ports, state and presets,
// and input no host should send.
#include <gtest/gtest.h>
#include <lv2/midi/midi.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "engine/synth_engine.h"
#include "plugin/lv2/lv2_ports.h"
#include "tests/lv2_fixture.h"
#include "tests/plugin_fixture.h"
#include "tools/render/demo_phrase.h"

namespace {

constexpr uint8_t kNoteOnStatus = 0x90;
constexpr uint8_t kNoteOffStatus = 0x80;

struct Stereo {
  std::vector<float> left, right;
};

// The first position at which two renders differ, or -1.
int64_t firstDifference(const Stereo& a, const Stereo& b) {
  if (a.left.size() != b.left.size()) return 0;
  for (size_t i = 0; i < a.left.size(); ++i) {
    if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
        std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
      return int64_t(i);
  }
  return -1;
}

float peakOf(const Stereo& sound) {
  float peak = 0.0f;
  for (size_t i = 0; i < sound.left.size(); ++i)
    peak = std::max({peak, std::fabs(sound.left[i]), std::fabs(sound.right[i])});
  return peak;
}

std::string presetUri(int32_t program) {
  return std::string(kLv2PresetPrefix) + std::to_string(program);
}

// What one block asks of a plug-in before it runs.
struct BlockWork {
  int32_t program = -1;
  std::vector<TimedMessage> messages;  // frames relative to the block
};

// The timeline cut into blocks, as both renders play it.
std::vector<BlockWork> blocksOf(const Timeline& timeline, int32_t block) {
  std::vector<BlockWork> blocks(size_t((timeline.frames + block - 1) / block));
  for (const ProgramChange& change : timeline.programs)
    blocks[size_t(change.frame / block)].program = change.program;
  for (const TimedMessage& message : timeline.messages) {
    const size_t at = std::min(size_t(message.frame / block), blocks.size() - 1);
    TimedMessage placed = message;
    placed.frame -= int64_t(at) * block;
    blocks[at].messages.push_back(placed);
  }
  return blocks;
}

Stereo renderVst(const std::vector<BlockWork>& blocks, int32_t block) {
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, block);
  Stereo sound;
  std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
  float* outputs[2] = {left.data(), right.data()};
  for (const BlockWork& work : blocks) {
    if (work.program >= 0) fx.setProgram(work.program);
    std::vector<MidiMessage> messages;
    for (const TimedMessage& m : work.messages)
      messages.push_back({int32_t(m.frame), m.message.status, m.message.data1, m.message.data2});
    if (!messages.empty()) fx.sendMidi(messages);
    fx.process(outputs, block);
    sound.left.insert(sound.left.end(), left.begin(), left.end());
    sound.right.insert(sound.right.end(), right.begin(), right.end());
  }
  return sound;
}

Stereo renderLv2(const std::vector<BlockWork>& blocks, int32_t block) {
  Lv2Instance lv2(lv2World(), kTestRate, block);
  EXPECT_TRUE(lv2.ok());
  Stereo sound;
  if (!lv2.ok()) return sound;
  lv2.activate();
  for (const BlockWork& work : blocks) {
    if (work.program >= 0) {
      EXPECT_TRUE(lv2.applyPreset(presetUri(work.program).c_str()));
    }
    std::vector<Lv2Midi> messages;
    for (const TimedMessage& m : work.messages)
      messages.push_back({m.frame, {m.message.status, m.message.data1, m.message.data2}, 3});
    lv2.sendMidi(messages.data(), messages.size());
    lv2.run(uint32_t(block));
    sound.left.insert(sound.left.end(), lv2.left(), lv2.left() + block);
    sound.right.insert(sound.right.end(), lv2.right(), lv2.right() + block);
  }
  lv2.deactivate();
  return sound;
}

// A held chord of a few blocks, with a note-off inside the last.
std::vector<BlockWork> chordBlocks(int32_t program) {
  std::vector<BlockWork> blocks(6);
  blocks[0].program = program;
  blocks[0].messages = {{3, {0, kNoteOnStatus, 60, 100}}, {200, {0, kNoteOnStatus, 67, 90}}};
  blocks[4].messages = {{100, {0, kNoteOffStatus, 60, 0}}, {101, {0, kNoteOffStatus, 67, 0}}};
  return blocks;
}

using Lv2PluginTest = Lv2Test;

// Every control port is the table's parameter in its display units, in table order, its range
// holding every value the knob reaches and every program holds.
TEST_F(Lv2PluginTest, PortsAreTheParameterTable) {
  LilvWorld* world = lv2World().world();
  const LilvPlugin* plugin = lv2World().plugin();
  ASSERT_EQ(lilv_plugin_get_num_ports(plugin), kLv2PortCount);
  LilvNode* instrument = lilv_new_uri(world, LV2_CORE__InstrumentPlugin);
  LilvNode* type = lilv_new_uri(world, LILV_NS_RDF "type");
  LilvNodes* types = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), type, nullptr);
  EXPECT_TRUE(lilv_nodes_contains(types, instrument));
  lilv_nodes_free(types);
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  LilvNode* map = lilv_new_uri(world, LV2_URID__map);
  EXPECT_TRUE(lilv_nodes_contains(required, map));
  EXPECT_EQ(lilv_nodes_size(required), 1u);
  lilv_nodes_free(required);

  LilvNode* midi = lilv_new_uri(world, LV2_MIDI__MidiEvent);
  const LilvPort* in = lilv_plugin_get_port_by_index(plugin, Lv2PortMidiIn);
  EXPECT_TRUE(lilv_port_supports_event(plugin, in, midi));
  std::vector<float> low(kLv2PortCount), high(kLv2PortCount), defaults(kLv2PortCount);
  lilv_plugin_get_port_ranges_float(plugin, low.data(), high.data(), defaults.data());
  LilvNode* integer = lilv_new_uri(world, LV2_CORE__integer);
  LilvNode* enumeration = lilv_new_uri(world, LV2_CORE__enumeration);
  for (int32_t i = 0; i < kParameterCount; ++i) {
    SCOPED_TRACE(lv2Symbol(i));
    const uint32_t index = lv2ControlPort(i);
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), lv2Symbol(i).c_str());
    EXPECT_EQ(low[index], parameterHeldRange(i).lowest);
    EXPECT_EQ(high[index], parameterHeldRange(i).highest);
    EXPECT_EQ(defaults[index], parameterFieldAt(i, parameterDefault(i)));
    EXPECT_EQ(lilv_port_has_property(plugin, port, integer), parameterIsStepped(i));
    const bool named = kParameters[i].steps != StepsByNumber;
    EXPECT_EQ(lilv_port_has_property(plugin, port, enumeration), named);
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
    if (named) {
      // One point per step, each named as the host's parameter text names it.
      EXPECT_EQ(lilv_scale_points_size(points), unsigned(high[index] - low[index] + 1));
      LILV_FOREACH(scale_points, p, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, p);
        const int v = int(lilv_node_as_float(lilv_scale_point_get_value(point)));
        const std::string_view name = parameterStepName(i, v, kBuiltinBank);
        const std::string expected = name.empty() ? std::to_string(v) : std::string(name);
        EXPECT_EQ(lilv_node_as_string(lilv_scale_point_get_label(point)), expected);
      }
    } else {
      EXPECT_EQ(points, nullptr);
    }
    lilv_scale_points_free(points);
  }
  for (LilvNode* node : {instrument, type, map, midi, integer, enumeration})
    lilv_node_free(node);
}

TEST_F(Lv2PluginTest, WithoutUridMapTheInstanceIsRefused) {
  Lv2Instance refused(lv2World(), kTestRate, kTestBlock, false);
  EXPECT_FALSE(refused.ok());
  Lv2Instance started(lv2World(), kTestRate, kTestBlock);
  EXPECT_TRUE(started.ok());
}

// The demo phrase, its events at the same frames, with and without the program changes between
// its sections: the VST 2 module's samples, every bit.
TEST_F(Lv2PluginTest, TheDemoPhraseIsTheVst2RenderBitForBit) {
  HostedEffect names(pluginModule());
  for (const bool programs : {false, true}) {
    SCOPED_TRACE(programs ? "with program changes" : "on program 0");
    const Timeline timeline = demoTimeline(names, kTestRate, kTestBlock, kDemoFinalTail, programs);
    const std::vector<BlockWork> blocks = blocksOf(timeline, kTestBlock);
    const Stereo vst = renderVst(blocks, kTestBlock);
    const Stereo lv2 = renderLv2(blocks, kTestBlock);
    EXPECT_GT(peakOf(vst), 0.1f);
    EXPECT_EQ(firstDifference(vst, lv2), -1);
  }
}

// Selecting a preset is selecting its program: the same patch record and the same sound.
TEST_F(Lv2PluginTest, EveryPresetIsItsProgram) {
  const auto presets = lv2World().presets();
  int named = 0;
  for (int32_t p = 0; p < kProgramCount; ++p)
    named += kBuiltinBank[p].patchName[0] != 0 ? 1 : 0;
  EXPECT_EQ(int(presets.size()), named);
  HostedEffect names(pluginModule());
  for (const auto& [uri, label] : presets) {
    SCOPED_TRACE(uri);
    ASSERT_EQ(uri.rfind(kLv2PresetPrefix, 0), 0u);
    const int32_t program = std::stoi(uri.substr(std::strlen(kLv2PresetPrefix)));
    EXPECT_EQ(label, names.programNameIndexed(program));

    Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
    ASSERT_TRUE(lv2.applyPreset(uri.c_str()));
    const StoredState state = storedState(lv2);
    EXPECT_EQ(programOf(state), program);
    HostedEffect fx(pluginModule());
    fx.start(kTestRate, kTestBlock);
    fx.setProgram(program);
    void* chunk = nullptr;
    ASSERT_EQ(fx.dispatch(effGetChunk, 0, 0, &chunk), kPatchBytes);
    PatchRecord selected;
    std::memcpy(&selected, chunk, sizeof selected);
    EXPECT_TRUE(sameRecord(recordOf(state), selected));
    // The preset sets every port to the program's value, so the first block after it changes
    // nothing and no port keeps the previous preset's value.
    lv2.activate();
    lv2.run(kTestBlock);
    EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), selected));
    for (int32_t i = 0; i < kParameterCount; ++i)
      EXPECT_EQ(lv2.control(lv2ControlPort(i)), parameterFieldOf(selected, i)) << lv2Symbol(i);
  }
  // And the sound: a chord on a few of them, rendered both ways.
  for (const int32_t program : {5, 31, 42, 77, 85}) {
    const auto blocks = chordBlocks(program);
    EXPECT_EQ(firstDifference(renderVst(blocks, kTestBlock), renderLv2(blocks, kTestBlock)), -1)
        << "program " << program;
  }
}

// A control port's new value is the VST 2 parameter set before the same block: the same sound.
TEST_F(Lv2PluginTest, AControlPortChangeIsTheParameterSetBeforeTheBlock) {
  struct Change {
    int32_t index;
    float value;  // display units
  };
  const Change changes[] = {{ParamHighPass, 400.0f}, {ParamLowPass, 2500.0f},
                            {ParamWaveType, 3.0f},   {ParamEnvelopeSet, 12.0f},
                            {ParamShape2, 7.5f},     {ParamGain, 150.0f},
                            {ParamChorusFreq, 4.0f}, {ParamPitchStart, -30.0f}};
  for (const Change& change : changes) {
    SCOPED_TRACE(lv2Symbol(change.index));
    HostedEffect fx(pluginModule());
    fx.start(kTestRate, kTestBlock);
    Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
    lv2.activate();
    Stereo vst, plugin;
    std::vector<float> left(kTestBlock), right(kTestBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (int b = 0; b < 8; ++b) {
      std::vector<MidiMessage> vstNotes;
      std::vector<Lv2Midi> lv2Notes;
      if (b == 0) {
        vstNotes = {{10, kNoteOnStatus, 57, 110}};
        lv2Notes = {{10, {kNoteOnStatus, 57, 110}, 3}};
      }
      if (b == 3) {
        fx.effect()->setParameter(fx.effect(), change.index,
                                  parameterPositionOf(change.index, change.value));
        lv2.control(lv2ControlPort(change.index)) = change.value;
      }
      if (!vstNotes.empty()) fx.sendMidi(vstNotes);
      fx.process(outputs, kTestBlock);
      lv2.sendMidi(lv2Notes.data(), lv2Notes.size());
      lv2.run(kTestBlock);
      vst.left.insert(vst.left.end(), left.begin(), left.end());
      vst.right.insert(vst.right.end(), right.begin(), right.end());
      plugin.left.insert(plugin.left.end(), lv2.left(), lv2.left() + kTestBlock);
      plugin.right.insert(plugin.right.end(), lv2.right(), lv2.right() + kTestBlock);
    }
    EXPECT_EQ(firstDifference(vst, plugin), -1);
    const PatchRecord record = recordOf(storedState(lv2));
    const float field = parameterFieldOf(record, change.index);
    // The field holds what the engine stores for the value: the value itself where a field can.
    EXPECT_EQ(field,
              parameterFieldAt(change.index, parameterPositionOf(change.index, change.value)));
    EXPECT_NEAR(field, change.value, 1e-5f);
  }
}

// A port that keeps its value changes nothing, even where the patch holds another value (from a
// restored state); values out of range are held at its ends, values that are no number ignored.
TEST_F(Lv2PluginTest, APortChangesThePatchOnlyWhenItsValueChanges) {
  Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
  lv2.activate();
  float& hpf = lv2.control(lv2ControlPort(ParamHighPass));
  float& gain = lv2.control(lv2ControlPort(ParamGain));
  const float startHpf = hpf;
  // A record with another cutoff and gain, made by setting the ports in a second instance.
  Lv2Instance other(lv2World(), kTestRate, kTestBlock);
  other.activate();
  other.control(lv2ControlPort(ParamHighPass)) = 321.0f;
  other.control(lv2ControlPort(ParamGain)) = 66.0f;
  other.run(kTestBlock);
  ASSERT_EQ(restoreStored(lv2, storedState(other)), LV2_STATE_SUCCESS);
  lv2.run(kTestBlock);
  PatchRecord record = recordOf(storedState(lv2));
  EXPECT_EQ(record.hpfCutoff, 321.0f) << "the port still at " << startHpf << " moved the patch";
  EXPECT_EQ(record.gain, 66);

  struct Case {
    float value;
    float hpfStored;
  };
  const Case cases[] = {
      {1.0e9f, parameterFieldAt(ParamHighPass, 1.0f)},
      {-5.0f, parameterFieldAt(ParamHighPass, 0.0f)},
      {NAN, parameterFieldAt(ParamHighPass, 0.0f)},
      {INFINITY, parameterFieldAt(ParamHighPass, 0.0f)},
      {250.0f, 250.0f},
  };
  for (const Case& c : cases) {
    hpf = c.value;
    gain = c.value;
    lv2.run(kTestBlock);
    record = recordOf(storedState(lv2));
    EXPECT_EQ(record.hpfCutoff, c.hpfStored) << c.value;
    EXPECT_LE(record.gain, 200) << c.value;
    for (int i = 0; i < kTestBlock; ++i)
      ASSERT_TRUE(std::isfinite(lv2.left()[i]) && std::isfinite(lv2.right()[i]));
  }
}

// Saved through lilv and restored into another instance: the same record and program.
TEST_F(Lv2PluginTest, TheStateRoundTripsThroughTheHost) {
  Lv2Instance first(lv2World(), kTestRate, kTestBlock);
  first.activate();
  ASSERT_TRUE(first.applyPreset(presetUri(42).c_str()));
  first.control(lv2ControlPort(ParamLowPass)) = 3333.0f;
  first.control(lv2ControlPort(ParamModX)) = 2.5f;
  first.run(kTestBlock);
  LilvState* saved = first.saveState();
  ASSERT_NE(saved, nullptr);
  const char* text =
      lilv_state_to_string(lv2World().world(), lv2World().urids().mapFeature(),
                           lv2World().urids().unmapFeature(), saved, "urn:kestrune:test", nullptr);
  ASSERT_NE(text, nullptr);
  LilvState* parsed =
      lilv_state_new_from_string(lv2World().world(), lv2World().urids().mapFeature(), text);
  lilv_free(const_cast<char*>(text));
  ASSERT_NE(parsed, nullptr);

  Lv2Instance second(lv2World(), kTestRate, kTestBlock);
  second.activate();
  second.restoreState(parsed);
  second.run(kTestBlock);
  const StoredState a = storedState(first);
  const StoredState b = storedState(second);
  EXPECT_TRUE(sameRecord(recordOf(a), recordOf(b)));
  EXPECT_EQ(programOf(b), 42);
  EXPECT_EQ(recordOf(b).lpfCutoff, 3333.0f);
  EXPECT_EQ(second.control(lv2ControlPort(ParamLowPass)), 3333.0f);
  lilv_state_free(parsed);
  lilv_state_free(saved);
}

// Foreign, short, missing or wrong-typed properties are refused and change nothing.
TEST_F(Lv2PluginTest, AStateThatIsNotOursIsRefused) {
  Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
  ASSERT_TRUE(lv2.applyPreset(presetUri(31).c_str()));
  const StoredState good = storedState(lv2);
  ASSERT_EQ(good.size(), 3u);
  ASSERT_EQ(good.at(kLv2PatchKey).bytes.size(), size_t(kPatchBytes));

  Lv2Instance donor(lv2World(), kTestRate, kTestBlock);
  ASSERT_TRUE(donor.applyPreset(presetUri(77).c_str()));
  const StoredState other = storedState(donor);

  struct Case {
    const char* what;
    StoredState state;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing", {}});
  StoredState s = other;
  s.erase(kLv2PatchKey);
  cases.push_back({"no record", s});
  s = other;
  s[kLv2PatchKey].bytes.resize(kPatchBytes - 1);
  cases.push_back({"short record", s});
  s = other;
  s[kLv2PatchKey].bytes.push_back(0);
  cases.push_back({"long record", s});
  s = other;
  s[kLv2PatchKey].type = LV2_ATOM__String;
  cases.push_back({"record of another type", s});
  s = other;
  s[kLv2PatchKey].bytes[offsetof(PatchRecord, chunkTag)] ^= 0x20;
  cases.push_back({"foreign tag", s});
  s = other;
  s[kLv2ProgramKey].type = LV2_ATOM__Float;
  cases.push_back({"program of another type", s});
  s = other;
  s[kLv2ProgramKey].bytes = {0x60, 0, 0, 0};
  cases.push_back({"program outside the bank", s});
  s = other;
  s[kLv2ProgramKey].bytes = {1};
  cases.push_back({"short program", s});
  for (const Case& c : cases) {
    EXPECT_NE(restoreStored(lv2, c.state), LV2_STATE_SUCCESS) << c.what;
    const StoredState now = storedState(lv2);
    EXPECT_TRUE(sameRecord(recordOf(now), recordOf(good))) << c.what;
    EXPECT_EQ(programOf(now), 31) << c.what;
  }
  // The record alone is taken; the program stays.
  s = other;
  s.erase(kLv2ProgramKey);
  EXPECT_EQ(restoreStored(lv2, s), LV2_STATE_SUCCESS);
  EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), recordOf(other)));
  EXPECT_EQ(programOf(storedState(lv2)), 31);
}

// Sequences no host should send: never a crash, never a sound that is no number, and what is
// valid in them still plays.
TEST_F(Lv2PluginTest, MalformedSequencesAreSkipped) {
  Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
  lv2.activate();
  auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(lv2.sequenceBuffer());
  UridTable& urids = lv2World().urids();
  const uint32_t midi = urids.map(LV2_MIDI__MidiEvent);
  auto event = [&](size_t offset) {
    return reinterpret_cast<LV2_Atom_Event*>(lv2.sequenceBuffer() + sizeof(LV2_Atom_Sequence) +
                                             offset);
  };
  auto note = [&](size_t offset, int64_t frame, uint32_t size, uint8_t status) {
    LV2_Atom_Event* e = event(offset);
    e->time.frames = frame;
    e->body.type = midi;
    e->body.size = size;
    const uint8_t bytes[3] = {status, 64, 100};
    std::memcpy(e + 1, bytes, 3);
  };
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"an event's size past the sequence's",
       [&] {
         note(0, 5, 3, kNoteOnStatus);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 48;
         event(0)->body.size = 0xFFFFFF00u;
       }},
      {"frames out of order and past the block",
       [&] {
         note(0, 400, 3, kNoteOnStatus);
         note(24, 10, 3, kNoteOffStatus);
         note(48, 1 << 30, 3, kNoteOnStatus);
         note(72, -7, 3, kNoteOnStatus);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 96;
       }},
      {"events of other types and sizes",
       [&] {
         note(0, 0, 3, kNoteOnStatus);
         event(0)->body.type = urids.map(LV2_ATOM__Float);
         note(24, 1, 0, kNoteOnStatus);
         note(48, 2, 2, 0x40);
         note(72, 3, 3, 0xF8);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 96;
       }},
      {"an event cut short by the size",
       [&] {
         note(0, 0, 3, kNoteOnStatus);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 12;
       }},
      {"beat time",
       [&] {
         note(0, 0, 3, kNoteOnStatus);
         sequence->body.unit = urids.map(LV2_ATOM__beatTime);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 24;
       }},
      {"not a sequence",
       [&] {
         note(0, 0, 3, kNoteOnStatus);
         sequence->atom.type = urids.map(LV2_ATOM__Chunk);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 24;
       }},
  };
  for (const Case& c : cases) {
    c.write();
    lv2.run(kTestBlock);
    for (int i = 0; i < kTestBlock; ++i) {
      ASSERT_TRUE(std::isfinite(lv2.left()[i]) && std::isfinite(lv2.right()[i])) << c.what;
    }
  }
  // Then plain notes still sound.
  const Lv2Midi chord[] = {{0, {kNoteOnStatus, 60, 120}, 3}};
  lv2.sendMidi(chord, 1);
  float peak = 0.0f;
  for (int b = 0; b < 4; ++b) {
    lv2.run(kTestBlock);
    for (int i = 0; i < kTestBlock; ++i)
      peak = std::max(peak, std::fabs(lv2.left()[i]));
  }
  EXPECT_GT(peak, 0.0f);
}

// A sequence as full as the host's buffer allows is heard whole: 2000 selections of a registered
// parameter, which make no sound, and a note at its end, which sounds as in the VST 2 module.
TEST_F(Lv2PluginTest, AFullSequenceIsHeardWhole) {
  constexpr int kChanges = 2000;
  std::vector<BlockWork> full(4);
  for (int i = 0; i < kChanges; ++i)
    full[0].messages.push_back({i % kTestBlock, {0, 0xB0, 100, uint8_t(i % 128)}});
  const TimedMessage note{kTestBlock - 1, {0, kNoteOnStatus, 69, 127}};
  full[0].messages.push_back(note);
  std::vector<BlockWork> last(4);
  last[0].messages = {note};
  const Stereo vst = renderVst(last, kTestBlock);
  EXPECT_GT(peakOf(vst), 0.0f);
  EXPECT_EQ(firstDifference(vst, renderLv2(full, kTestBlock)), -1);
}

// Ports left unconnected (null) are left alone.
TEST_F(Lv2PluginTest, UnconnectedPortsAreLeftAlone) {
  Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
  for (uint32_t i = 0; i < lv2.portCount(); ++i)
    lilv_instance_connect_port(lv2.instance(), i, nullptr);
  lilv_instance_connect_port(lv2.instance(), kLv2PortCount + 5, nullptr);
  lv2.activate();
  lv2.run(kTestBlock);
  lv2.deactivate();
}

}  // namespace
