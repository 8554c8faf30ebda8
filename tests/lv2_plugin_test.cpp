// The LV2 plug-in through a lilv host, as LV2 hosts meet it: its ports against the parameter
// table, the demo phrase against the VST 2 module's render, control ports, state and presets,
// and input no host should send.
#include <gtest/gtest.h>
#include <lv2/midi/midi.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi_channel.h"
#include "engine/parameters.h"
#include "engine/synth_engine.h"
#include "plugin/lv2/lv2_ports.h"
#include "tests/lv2_fixture.h"
#include "tests/plugin_fixture.h"
#include "tools/render/demo_phrase.h"

namespace {

// Both channels hold the same number of samples, since the renders append one block to each at a
// time; the helpers below take their length from left alone.
struct Stereo {
  std::vector<float> left, right;
};

// The first position at which two renders differ, or -1.
int64_t firstDifference(const Stereo& a, const Stereo& b) {
  // Renders of unequal length count as different from the first sample, so an LV2 render that came
  // back empty cannot pass as equal to a VST one.
  if (a.left.size() != b.left.size()) return 0;
  for (size_t i = 0; i < a.left.size(); ++i) {
    // Comparing bytes is stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same
    // bits match.
    if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
        std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
      return int64_t(i);
  }
  return -1;
}

// Used beside the comparisons to show that a render is not silent, since two silent renders would
// also be equal.
float peakOf(const Stereo& sound) {
  float peak = 0.0f;
  for (size_t i = 0; i < sound.left.size(); ++i)
    peak = std::max({peak, std::fabs(sound.left[i]), std::fabs(sound.right[i])});
  return peak;
}

// Program 42 gives the preset prefix followed by "42"; EveryPresetIsItsProgram undoes this by
// cutting the prefix off and parsing the rest.
std::string presetUri(int32_t program) {
  return std::string(kLv2PresetPrefix) + std::to_string(program);
}

// What one block asks of a plug-in before it runs.
struct BlockWork {
  // -1 means that the block changes no program; 0 is a real program, so both renders test for >=
  // 0.
  int32_t program = -1;
  std::vector<TimedMessage> messages;  // frames relative to the block
};

// The timeline cut into blocks, as both renders play it.
std::vector<BlockWork> blocksOf(const Timeline& timeline, int32_t block) {
  // Rounds up so that a partly filled last block still gets an entry: 1000 frames in blocks of 256
  // give 1255 / 256 = 4 blocks.
  std::vector<BlockWork> blocks(size_t((timeline.frames + block - 1) / block));
  // A program change takes effect at the start of its block whatever its frame within it, and of
  // two changes in one block the later in the list wins.
  for (const ProgramChange& change : timeline.programs)
    blocks[size_t(change.frame / block)].program = change.program;
  for (const TimedMessage& message : timeline.messages) {
    // A message at the very end of the timeline would index one block too many and goes into the
    // last one instead: with 1024 frames in blocks of 256, frame 1024 gives index 4, held at 3.
    const size_t at = std::min(size_t(message.frame / block), blocks.size() - 1);
    TimedMessage placed = message;
    // Makes the frame relative to its block: with blocks of 256, frame 700 falls in block 2 and
    // becomes 700 - 512 = 188.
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
  // These pointers go to process for every block, so left and right must not be resized while the
  // loop runs.
  float* outputs[2] = {left.data(), right.data()};
  for (const BlockWork& work : blocks) {
    // The program is set before the block's notes are sent, so a note in the same block already
    // plays with the new program. renderLv2 keeps the same order.
    if (work.program >= 0) fx.setProgram(work.program);
    std::vector<MidiMessage> messages;
    for (const TimedMessage& m : work.messages)
      messages.push_back({int32_t(m.frame), m.message.status, m.message.data1, m.message.data2});
    if (!messages.empty()) fx.sendMidi(messages);
    fx.process(outputs, block);
    // The buffers are reused by the next block, so their samples are copied out after each one.
    sound.left.insert(sound.left.end(), left.begin(), left.end());
    sound.right.insert(sound.right.end(), right.begin(), right.end());
  }
  return sound;
}

Stereo renderLv2(const std::vector<BlockWork>& blocks, int32_t block) {
  Lv2Instance lv2(lv2World(), kTestRate, block);
  // ASSERT_TRUE needs a function returning void, so a failure is recorded here and the next check
  // leaves with an empty sound.
  EXPECT_TRUE(lv2.ok());
  Stereo sound;
  if (!lv2.ok()) return sound;
  lv2.activate();
  for (const BlockWork& work : blocks) {
    if (work.program >= 0) {
      // The LV2 counterpart of setProgram: the preset is applied between two runs of an active
      // instance.
      EXPECT_TRUE(lv2.applyPreset(presetUri(work.program).c_str()));
    }
    std::vector<Lv2Midi> messages;
    // Each message is passed as three bytes, with its frame counted from the start of this block.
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
  blocks[0].messages = {{3, {0, kNoteOn, 60, 100}}, {200, {0, kNoteOn, 67, 90}}};
  blocks[4].messages = {{100, {0, kNoteOff, 60, 0}}, {101, {0, kNoteOff, 67, 0}}};
  return blocks;
}

// The program of the bank with this name.
int32_t programNamed(const char* name) {
  for (int32_t p = 0; p < kProgramCount; ++p) {
    if (std::strncmp(kBuiltinBank[p].patchName, name, sizeof kBuiltinBank[p].patchName) == 0)
      return p;
  }
  ADD_FAILURE() << "no program " << name;
  return 0;
}

// A chord held for a few blocks and released, from a fresh start of the instance: what the
// instance sounds like, whatever it played before.
Stereo chordAfterRestart(Lv2Instance& lv2) {
  lv2.deactivate();
  lv2.activate();
  Stereo sound;
  for (int b = 0; b < 8; ++b) {
    std::vector<Lv2Midi> messages;
    if (b == 0) {
      messages = {{0, {kNoteOn, 57, 110}, 3}, {7, {kNoteOn, 64, 100}, 3}};
    } else if (b == 5) {
      messages = {{9, {kNoteOff, 57, 0}, 3}, {9, {kNoteOff, 64, 0}, 3}};
    }
    lv2.sendMidi(messages.data(), messages.size());
    lv2.run(kTestBlock);
    sound.left.insert(sound.left.end(), lv2.left(), lv2.left() + kTestBlock);
    sound.right.insert(sound.right.end(), lv2.right(), lv2.right() + kTestBlock);
  }
  return sound;
}

// The instance's state as a host writes it into a project and reads it back.
LilvState* throughProject(Lv2Instance& lv2) {
  LilvState* saved = lv2.saveState();
  if (saved == nullptr) return nullptr;
  char* text =
      lilv_state_to_string(lv2World().world(), lv2World().urids().mapFeature(),
                           lv2World().urids().unmapFeature(), saved, "urn:kestrune:test", nullptr);
  lilv_state_free(saved);
  if (text == nullptr) return nullptr;
  LilvState* parsed =
      lilv_state_new_from_string(lv2World().world(), lv2World().urids().mapFeature(), text);
  lilv_free(text);
  return parsed;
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
      // One point per step, each with a label of its own that holds the name the host's
      // parameter text gives it, where it has one.
      EXPECT_EQ(lilv_scale_points_size(points), unsigned(high[index] - low[index] + 1));
      std::set<std::string> labels;
      LILV_FOREACH(scale_points, p, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, p);
        const int v = int(lilv_node_as_float(lilv_scale_point_get_value(point)));
        const std::string label = lilv_node_as_string(lilv_scale_point_get_label(point));
        EXPECT_FALSE(label.empty()) << v;
        EXPECT_TRUE(labels.insert(label).second) << "two steps are labelled " << label;
        const std::string_view name = parameterStepName(i, v, kBuiltinBank);
        EXPECT_NE(label.find(name), std::string::npos) << label;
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
  // The same call with the feature in place succeeds, which ties the refusal above to the missing
  // map and not to the bundle or the rate.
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
    // Guards the next check, which two silent renders would also meet.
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
    EXPECT_EQ(label.substr(label.find(' ') + 1), names.programNameIndexed(program));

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
        vstNotes = {{10, kNoteOn, 57, 110}};
        lv2Notes = {{10, {kNoteOn, 57, 110}, 3}};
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
  // These are references to the port values themselves, so assigning to them later moves the
  // ports.
  float& hpf = lv2.control(lv2ControlPort(ParamHighPass));
  float& gain = lv2.control(lv2ControlPort(ParamGain));
  const float startHpf = hpf;
  // A record with another cutoff and gain, made by setting the ports in a second instance.
  Lv2Instance other(lv2World(), kTestRate, kTestBlock);
  other.activate();
  other.control(lv2ControlPort(ParamHighPass)) = 321.0f;
  other.control(lv2ControlPort(ParamGain)) = 66.0f;
  other.run(kTestBlock);
  // From here the patch and the ports disagree: the record holds 321 and 66 while the ports of lv2
  // keep their starting values. The next run must not take those for changes.
  ASSERT_EQ(restoreStored(lv2, storedState(other)), LV2_STATE_SUCCESS);
  lv2.run(kTestBlock);
  PatchRecord record = recordOf(storedState(lv2));
  EXPECT_EQ(record.hpfCutoff, 321.0f) << "the port still at " << startHpf << " moved the patch";
  EXPECT_EQ(record.gain, 66);

  struct Case {
    float value;
    float hpfStored;
  };
  // The cases run in this order on one instance, and each expectation builds on the one before.
  // After -5 the cutoff is at its lower end; NAN and INFINITY must leave it there, so infinity is
  // ignored and not held at the upper end. The last case shows that the port still works
  // afterwards.
  const Case cases[] = {
      {1.0e9f, parameterFieldAt(ParamHighPass, 1.0f)},
      {-5.0f, parameterFieldAt(ParamHighPass, 0.0f)},
      {NAN, parameterFieldAt(ParamHighPass, 0.0f)},
      {INFINITY, parameterFieldAt(ParamHighPass, 0.0f)},
      {250.0f, 250.0f},
  };
  for (const Case& c : cases) {
    hpf = c.value;
    // Gain gets the same values, but only its upper bound is checked: 250 is a valid cutoff, yet
    // must not leave more than 200 in the gain.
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
  // The port values enter the patch only when a block runs, so without this the saved record would
  // still be the plain program 42.
  first.run(kTestBlock);
  LilvState* saved = first.saveState();
  ASSERT_NE(saved, nullptr);
  // Going through text makes the second instance depend on what was written out, not on anything
  // the first one holds in memory.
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
  // Runs a block after the restore so that a port left at an old value would show up as a changed
  // record in the checks below.
  second.run(kTestBlock);
  const StoredState a = storedState(first);
  const StoredState b = storedState(second);
  EXPECT_TRUE(sameRecord(recordOf(a), recordOf(b)));
  EXPECT_EQ(programOf(b), 42);
  EXPECT_EQ(recordOf(b).lpfCutoff, 3333.0f);
  // The port has to come back along with the patch, so that the host shows the value that is
  // heard.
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
  // Port values that are not ours are passed over, as a state without them is read.
  s = other;
  s[kLv2PortsKey].bytes.resize(3);
  ASSERT_EQ(restoreStored(lv2, good), LV2_STATE_SUCCESS);
  EXPECT_EQ(restoreStored(lv2, s), LV2_STATE_SUCCESS);
  lv2.run(kTestBlock);
  EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), recordOf(other)));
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
  // Written whole: the rough host's sequence lies on a 4-byte boundary.
  auto note = [&](size_t offset, int64_t frame, uint32_t size, uint8_t status) {
    LV2_Atom_Event e = {};
    e.time.frames = frame;
    e.body.type = midi;
    e.body.size = size;
    const uint8_t bytes[3] = {status, 64, 100};
    auto* at = reinterpret_cast<uint8_t*>(event(offset));
    std::memcpy(at, &e, sizeof e);
    std::memcpy(at + sizeof e, bytes, 3);
  };
  auto setBody = [&](size_t offset, uint32_t type, uint32_t size) {
    auto* at = reinterpret_cast<uint8_t*>(event(offset)) + offsetof(LV2_Atom_Event, body);
    const LV2_Atom body = {size, type};
    std::memcpy(at, &body, sizeof body);
  };
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"an event's size past the sequence's",
       [&] {
         note(0, 5, 3, kNoteOn);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 48;
         setBody(0, midi, 0xFFFFFF00u);
       }},
      {"frames out of order and past the block",
       [&] {
         note(0, 400, 3, kNoteOn);
         note(24, 10, 3, kNoteOff);
         note(48, 1 << 30, 3, kNoteOn);
         note(72, -7, 3, kNoteOn);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 96;
       }},
      {"events of other types and sizes",
       [&] {
         note(0, 0, 3, kNoteOn);
         setBody(0, urids.map(LV2_ATOM__Float), 3);
         note(24, 1, 0, kNoteOn);
         note(48, 2, 2, 0x40);
         note(72, 3, 3, 0xF8);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 96;
       }},
      {"an event cut short by the size",
       [&] {
         note(0, 0, 3, kNoteOn);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 12;
       }},
      {"beat time",
       [&] {
         note(0, 0, 3, kNoteOn);
         sequence->body.unit = urids.map(LV2_ATOM__beatTime);
         sequence->atom.size = sizeof(LV2_Atom_Sequence_Body) + 24;
       }},
      {"not a sequence",
       [&] {
         note(0, 0, 3, kNoteOn);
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
  const Lv2Midi chord[] = {{0, {kNoteOn, 60, 120}, 3}};
  lv2.sendMidi(chord, 1);
  float peak = 0.0f;
  for (int b = 0; b < 4; ++b) {
    lv2.run(kTestBlock);
    for (int i = 0; i < kTestBlock; ++i)
      peak = std::max(peak, std::fabs(lv2.left()[i]));
  }
  EXPECT_GT(peak, 0.0f);
}

// A sequence as long as the host's buffer allows is heard whole, whatever size the host names:
// 2500 selections of a registered parameter, which make no sound, with a note starting last, or
// starting first and ending last, sound as the notes alone do in the VST 2 module. Some of the
// selections share a frame, more of them than a queue sized for a short sequence holds; in the
// last case every one of them shares the block's last frame with the note-off.
TEST_F(Lv2PluginTest, AFullSequenceIsHeardWhole) {
  constexpr int kChanges = 2500;
  constexpr int kLastFrame = kTestBlock - 1;
  const TimedMessage noteOn{kLastFrame, {0, kNoteOn, 69, 127}};
  const TimedMessage early{0, {0, kNoteOn, 69, 127}};
  const TimedMessage noteOff{kLastFrame, {0, kNoteOff, 69, 0}};
  struct Crowd {
    std::vector<TimedMessage> notes;
    int64_t frame;  // where half of the selections fall, the rest spread after it
  };
  const Crowd cases[] = {{{noteOn}, 100}, {{early, noteOff}, 100}, {{early, noteOff}, kLastFrame}};
  for (const Crowd& crowd : cases) {
    const std::vector<TimedMessage>& notes = crowd.notes;
    std::vector<BlockWork> full(4);
    if (notes.size() > 1) full[0].messages.push_back(notes.front());
    constexpr int kHalf = kChanges / 2;
    for (int i = 0; i < kChanges; ++i) {
      const int64_t frame =
          i < kHalf ? crowd.frame
                    : crowd.frame + int64_t(i - kHalf) * (kLastFrame - crowd.frame) / kHalf;
      full[0].messages.push_back({frame, {0, 0xB0, 100, uint8_t(i % 128)}});
    }
    full[0].messages.push_back(notes.back());
    std::vector<BlockWork> alone(4);
    alone[0].messages = notes;
    const Stereo vst = renderVst(alone, kTestBlock);
    EXPECT_GT(peakOf(vst), 0.0f);
    EXPECT_EQ(firstDifference(vst, renderLv2(full, kTestBlock)), -1)
        << notes.size() << " notes, crowd at " << crowd.frame;
  }
}

// Ports left unconnected (null) are left alone.
TEST_F(Lv2PluginTest, UnconnectedPortsAreLeftAlone) {
  Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
  for (uint32_t i = 0; i < lv2.portCount(); ++i)
    lilv_instance_connect_port(lv2.instance(), i, nullptr);
  lilv_instance_connect_port(lv2.instance(), kLv2PortCount + 5, nullptr);
  // Run straight, since the rough host connects its ports again before each run of its own.
  lilv_instance_activate(lv2.instance());
  lilv_instance_run(lv2.instance(), kTestBlock);
  lilv_instance_deactivate(lv2.instance());
}

// Saved in a project and reopened in a fresh instance, the plug-in sounds as it did, whatever
// moved the patch away from its ports: a preset holding values beyond the knobs' reach after
// another preset, an envelope set that seeds the pitch values afresh, the two controllers that
// write the patch.
TEST_F(Lv2PluginTest, AReopenedProjectSoundsAsItWasSaved) {
  struct Path {
    const char* what;
    const char* before;  // the preset the host chose first
    const char* preset;
    std::function<void(Lv2Instance&)> move;
  };
  const auto setPort = [](int32_t index, float value) {
    return [=](Lv2Instance& lv2) {
      lv2.control(lv2ControlPort(index)) = value;
      lv2.run(kTestBlock);
    };
  };
  const auto controller = [](uint8_t number, uint8_t value) {
    return [=](Lv2Instance& lv2) {
      const Lv2Midi change[] = {{0, {0xB0, number, value}, 3}};
      lv2.sendMidi(change, 1);
      lv2.run(kTestBlock);
    };
  };
  const auto nothing = [](Lv2Instance&) {};
  const Path paths[] = {
      {"Lead 03 after Pad 03", "Pad 03", "Lead 03", nothing},
      {"Drum 01 after Lead 01", "Lead 01", "Drum 01", nothing},
      {"Explosion after Bass 01", "Bass 01", "Explosion", nothing},
      {"an envelope set after Drum 01", "Pad 03", "Drum 01", setPort(ParamEnvelopeSet, 40.0f)},
      {"controller 20", "Pad 03", "Lead 01", controller(20, 9)},
      {"controller 21", "Pad 03", "Bass 01", controller(21, 120)},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    Lv2Instance first(lv2World(), kTestRate, kTestBlock);
    first.activate();
    ASSERT_TRUE(first.applyPreset(presetUri(programNamed(path.before)).c_str()));
    first.run(kTestBlock);
    ASSERT_TRUE(first.applyPreset(presetUri(programNamed(path.preset)).c_str()));
    first.run(kTestBlock);
    path.move(first);
    LilvState* project = throughProject(first);
    ASSERT_NE(project, nullptr);
    const PatchRecord saved = recordOf(storedState(first));
    const Stereo before = chordAfterRestart(first);

    Lv2Instance reopened(lv2World(), kTestRate, kTestBlock);
    reopened.restoreState(project);
    reopened.activate();
    const Stereo after = chordAfterRestart(reopened);
    lilv_state_free(project);
    EXPECT_TRUE(sameRecord(recordOf(storedState(reopened)), saved));
    EXPECT_GT(peakOf(before), 0.0f);
    EXPECT_EQ(firstDifference(before, after), -1);
  }
}

// The ports a host leaves as they were when it restores a state change nothing either; a port the
// host then moves does.
TEST_F(Lv2PluginTest, PortsLeftAsTheyWereKeepTheRestoredPatch) {
  Lv2Instance donor(lv2World(), kTestRate, kTestBlock);
  ASSERT_TRUE(donor.applyPreset(presetUri(programNamed("Lead 03")).c_str()));
  const StoredState lead = storedState(donor);
  Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
  lv2.activate();
  ASSERT_TRUE(lv2.applyPreset(presetUri(programNamed("Pad 03")).c_str()));
  lv2.run(kTestBlock);
  for (int restores = 0; restores < 2; ++restores) {
    ASSERT_EQ(restoreStored(lv2, lead), LV2_STATE_SUCCESS);
    lv2.run(kTestBlock);
    EXPECT_TRUE(sameRecord(recordOf(storedState(lv2)), recordOf(lead))) << restores;
  }
  lv2.control(lv2ControlPort(ParamGain)) = 77.0f;
  lv2.run(kTestBlock);
  EXPECT_EQ(recordOf(storedState(lv2)).gain, 77);
}

// A state restored on another thread while blocks run is the state saved, and once the host has
// set the ports it saved the sound is the saved one.
TEST_F(Lv2PluginTest, AStateRestoredWhilePlayingIsTheStateSaved) {
  Lv2Instance first(lv2World(), kTestRate, kTestBlock);
  first.activate();
  ASSERT_TRUE(first.applyPreset(presetUri(programNamed("Drum 01")).c_str()));
  first.control(lv2ControlPort(ParamEnvelopeSet)) = 40.0f;
  first.run(kTestBlock);
  const StoredState saved = storedState(first);
  std::vector<float> ports(kParameterCount);
  for (int32_t i = 0; i < kParameterCount; ++i)
    ports[size_t(i)] = first.control(lv2ControlPort(i));
  const Stereo before = chordAfterRestart(first);

  Lv2Instance second(lv2World(), kTestRate, kTestBlock);
  second.activate();
  ASSERT_TRUE(second.applyPreset(presetUri(programNamed("Lead 01")).c_str()));
  std::atomic<bool> restored{false};
  LV2_State_Status status = LV2_STATE_ERR_UNKNOWN;
  std::thread restorer([&] {
    status = restoreStored(second, saved);
    restored = true;
  });
  const Lv2Midi notes[] = {{0, {kNoteOn, 50, 100}, 3}, {300, {kNoteOff, 50, 0}, 3}};
  for (int b = 0; !restored.load(); ++b) {
    second.sendMidi(notes, b % 2 == 0 ? 1 : 2);
    second.run(kTestBlock);
  }
  restorer.join();
  ASSERT_EQ(status, LV2_STATE_SUCCESS);
  for (int32_t i = 0; i < kParameterCount; ++i)
    second.control(lv2ControlPort(i)) = ports[size_t(i)];
  const Stereo after = chordAfterRestart(second);
  EXPECT_TRUE(sameRecord(recordOf(storedState(second)), recordOf(saved)));
  EXPECT_EQ(firstDifference(before, after), -1);
}

// Hosts leave the sequence's unit as the buffer held it: only beat stamps make it not ours.
TEST_F(Lv2PluginTest, ASequenceIsFrameStampedUnlessItsUnitIsBeats) {
  UridTable& urids = lv2World().urids();
  struct Case {
    const char* what;
    uint32_t unit;
    bool sounds;
  };
  const Case cases[] = {{"no unit", 0, true},
                        {"frames", urids.map(LV2_ATOM__frameTime), true},
                        {"leftover bytes", 0xA5A5A5A5u, true},
                        {"another URID", urids.map(LV2_MIDI__MidiEvent), true},
                        {"beats", urids.map(LV2_ATOM__beatTime), false}};
  for (const Case& c : cases) {
    Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
    lv2.activate();
    const Lv2Midi note[] = {{0, {kNoteOn, 60, 120}, 3}};
    lv2.sendMidi(note, 1);
    reinterpret_cast<LV2_Atom_Sequence*>(lv2.sequenceBuffer())->body.unit = c.unit;
    lv2.run(kTestBlock);
    float peak = 0.0f;
    for (int i = 0; i < kTestBlock; ++i)
      peak = std::max(peak, std::fabs(lv2.left()[i]));
    EXPECT_EQ(peak > 0.0f, c.sounds) << c.what;
  }
}

// Stopped and started again, the instance has forgotten what sounded: a held Organ 01 chord,
// the filters', chorus line's and shaper's memory.
TEST_F(Lv2PluginTest, ReactivationSilencesWhatWasSounding) {
  Lv2Instance lv2(lv2World(), kTestRate, kTestBlock);
  lv2.activate();
  ASSERT_TRUE(lv2.applyPreset(presetUri(programNamed("Organ 01")).c_str()));
  const Lv2Midi chord[] = {
      {0, {kNoteOn, 48, 127}, 3}, {0, {kNoteOn, 55, 127}, 3}, {0, {kNoteOn, 64, 127}, 3}};
  lv2.sendMidi(chord, std::size(chord));
  float peak = 0.0f;
  for (int b = 0; b < 20; ++b) {
    lv2.run(kTestBlock);
    for (int i = 0; i < kTestBlock; ++i)
      peak = std::max(peak, std::fabs(lv2.left()[i]));
  }
  ASSERT_GT(peak, 0.0f);
  lv2.deactivate();
  lv2.activate();
  peak = 0.0f;
  for (int b = 0; b < 10 * int(kTestRate) / kTestBlock; ++b) {
    lv2.run(kTestBlock);
    for (int i = 0; i < kTestBlock; ++i)
      peak = std::max({peak, std::fabs(lv2.left()[i]), std::fabs(lv2.right()[i])});
  }
  EXPECT_EQ(peak, 0.0f);
}

}  // namespace
