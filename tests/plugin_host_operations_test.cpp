// The host's questions and parameter requests through the library's entry point: parameter
// names, labels, values and display texts, the memo that pairs a value with its text, the
// parameter cache, capabilities and the name strings, and indexes outside the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plugin/vst2/qor_vst.h"
#include "tests/plugin_fixture.h"

namespace {

constexpr size_t kTextRoom = 80;
constexpr char kUntouched = 'x';

// A text the plug-in writes, with the room behind it watched: bytes the plug-in must not write
// keep kUntouched.
struct HostText {
  HostText() { std::memset(bytes, kUntouched, sizeof bytes); }
  std::string text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
  // Nothing written after the terminator.
  bool untouchedAfterText() const {
    for (size_t i = text().size() + 1; i < sizeof bytes; ++i)
      if (bytes[i] != kUntouched) return false;
    return true;
  }
  char bytes[kTextRoom];
};

class HostOperationsTest : public PluginTest {
 protected:
  std::string request(int32_t opcode, int32_t index = 0, intptr_t* answer = nullptr) {
    HostText t;
    const intptr_t a = fx().dispatch(opcode, index, 0, t.bytes);
    if (answer != nullptr) *answer = a;
    EXPECT_TRUE(t.untouchedAfterText()) << "opcode " << opcode << " index " << index;
    return t.text();
  }
  std::string display(int32_t index) { return request(effGetParamDisplay, index); }
  float value(int32_t index) { return record()->getParameter(record(), index); }
  void set(int32_t index, float v) { record()->setParameter(record(), index, v); }
  void midi(std::vector<MidiMessage> messages) {
    fx().sendMidi(messages);
    AudioBlock block;
    block.process(record());
  }
  std::vector<unsigned char> chunk() {
    void* data = nullptr;
    const intptr_t size = fx().dispatch(effGetChunk, 0, 0, &data);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
  }
};

TEST_F(HostOperationsTest, ParameterNamesAndLabels) {
  struct NameCase {
    int32_t index;
    const char* name;
    const char* label;
  };
  const NameCase kNames[] = {
      {0, "Level", "[%]"}, {1, "Times", ""},     {2, "X", ""},         {3, "Y", ""},
      {4, "HPF", "[Hz]"},  {5, "LPF", "[Hz]"},   {6, "Freq.", "[Hz]"}, {7, "Depth", ""},
      {8, "Type", ""},     {9, "Window", "[%]"}, {10, "Param.1", ""},  {16, "Param.7", ""},
      {17, "Type", ""},    {18, "Attack", ""},   {19, "Sustain", ""},  {20, "Start", ""},
      {21, "Attack", ""},  {22, "End", ""},      {23, "Gain", "[%]"},
  };
  for (const NameCase& c : kNames) {
    EXPECT_EQ(request(effGetParamName, c.index), c.name) << c.index;
    EXPECT_EQ(request(effGetParamLabel, c.index), c.label) << c.index;
  }
}

TEST_F(HostOperationsTest, DisplayTextsFollowTheParameters) {
  struct DisplayCase {
    int32_t index;
    float value;
    const char* text;
  };
  const DisplayCase kDisplays[] = {
      {4, 0.5f, "382"},   {1, 1.0f, "20"},    {1, 0.0f, "1"},    {23, 1.0f, "200"},
      {20, 0.5f, "0"},    {18, 0.0f, "-100"}, {2, 0.5f, "2.50"}, {7, 0.5f, "0.25"},
      {6, 1.0f, "20.00"}, {17, 1.0f, "95"},
  };
  for (const DisplayCase& c : kDisplays) {
    set(c.index, c.value);
    EXPECT_EQ(display(c.index), c.text) << c.index << " at " << c.value;
  }
  fx().setProgram(7);  // "Lead 03" holds a low-pass cutoff far above the parameter's range
  EXPECT_EQ(display(5), "100000");
  EXPECT_GT(value(5), 1.0f);
}

// Loading confines the fields to lengths that fit; a field written in place, past that, is cut.
TEST_F(HostOperationsTest, DisplayTextsAreCutToEightCharacters) {
  PatchRecord& patch = objectOf(record()).instrument().desk().engineState->patch;
  patch.lpfCutoff = 123456792.0f;  // shows as nine digits
  patch.hpfCutoff = -1234567.0f;   // a sign and seven digits: fits exactly
  EXPECT_EQ(display(5), "12345679");
  EXPECT_EQ(display(4), "-1234567");
}

// A host reads a value and then its text, or the other way round; one engine reading serves
// both, once, unless MIDI controller 20 rewrote the field on the audio thread in between (127
// gives level 100, 50 gives 39, 70 gives 55): then value and text are read afresh, never a stale
// one paired with the host's next request.
TEST_F(HostOperationsTest, TheMemoNeverOutlivesAControllerWrite) {
  set(0, 0.0f);
  EXPECT_EQ(value(0), 0.0f);
  midi({{0, 0xB0, 20, 127}});
  EXPECT_EQ(value(0), 1.0f);
  EXPECT_EQ(display(0), "100");

  midi({{0, 0xB0, 20, 50}});
  EXPECT_EQ(display(0), "39");
  midi({{0, 0xB0, 20, 70}});
  EXPECT_FLOAT_EQ(value(0), 0.55f);
  EXPECT_EQ(display(0), "55");

  // The attack's controller (21) counts as well: 127 gives 100.
  EXPECT_EQ(display(18), "0");
  midi({{0, 0xB0, 21, 127}});
  EXPECT_FLOAT_EQ(value(18), 1.0f);
}

TEST_F(HostOperationsTest, AChangeThroughTheHostDropsTheMemo) {
  struct Change {
    const char* name;
    std::function<void()> apply;
    float fresh;  // parameter 5 after the change
  };
  const Change kChanges[] = {
      {"setParameter", [this] { set(5, 0.5f); }, std::sqrt(2250.0f * 0.00011111111f)},
      {"setProgram", [this] { fx().setProgram(7); }, std::sqrt(99000.0f * 0.00011111111f)},
      {"setChunk",
       [this] {
         std::vector<unsigned char> bytes = chunk();
         PatchRecord patch;
         std::memcpy(&patch, bytes.data(), sizeof patch);
         patch.lpfCutoff = 5500.0f;
         std::memcpy(bytes.data(), &patch, sizeof patch);
         fx().dispatch(effSetChunk, 0, intptr_t(bytes.size()), bytes.data());
       },
       std::sqrt(4500.0f * 0.00011111111f)},
  };
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.name);
    fx().setProgram(0);
    set(5, 0.0f);
    ASSERT_EQ(value(5), 0.0f);  // leaves a memo behind
    c.apply();
    EXPECT_FLOAT_EQ(value(5), c.fresh);
    display(5);  // takes what is left of the memo
  }
}

TEST_F(HostOperationsTest, TheCacheFollowsChangesAndFlagsOnlyRealOnes) {
  qorVst& object = objectOf(record());
  const float* cache = object.instrument().desk().paramValues;
  ASSERT_NE(cache, nullptr);

  fx().setProgram(7);
  for (int32_t j = 0; j < 24; ++j)
    EXPECT_EQ(cache[j], value(j)) << j;

  // Two controls standing in for the editor's: one for parameter 5, one for 6.
  ControlNode nodes[2] = {};
  nodes[0].param = 5;
  nodes[0].next = &nodes[1];
  nodes[1].param = 6;
  object.instrument().desk().controlList = &nodes[0];
  struct FlagCase {
    float value;
    bool flagged;
  };
  const FlagCase kFlags[] = {
      {0.3f, true},
      {0.3f, false},  // the cached value: the engine hears it, no control redraws
      {std::numeric_limits<float>::quiet_NaN(), false},
      {0.7f, true},
  };
  for (const FlagCase& c : kFlags) {
    nodes[0].redraw = nodes[1].redraw = false;
    set(5, c.value);
    EXPECT_EQ(nodes[0].redraw, c.flagged) << c.value;
    EXPECT_FALSE(nodes[1].redraw) << c.value;
  }
  EXPECT_EQ(cache[5], 0.7f);
  object.instrument().desk().controlList = nullptr;

  // While the editor is closed a program change refreshes the cache and nothing else.
  const int32_t counter = object.instrument().desk().updateCounter;
  fx().setProgram(5);
  EXPECT_EQ(object.instrument().desk().updateCounter, counter);
  EXPECT_EQ(cache[5], value(5));
}

TEST_F(HostOperationsTest, CapabilitiesAreNeverLeftOpen) {
  struct CanDoCase {
    const char* text;
    intptr_t answer;
  };
  const CanDoCase kCanDo[] = {
      {"receiveVstEvents", 1},
      {"receiveVstMidiEvent", 1},
      {"sendVstEvents", -1},
      {"sendVstMidiEvent", -1},
      {"receiveVstEvent", -1},
      {"receiveVstEventsX", -1},
      {"", -1},
      {"bypass", -1},
  };
  for (const CanDoCase& c : kCanDo) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(fx().dispatch(effCanDo, 0, 0, text), c.answer) << '"' << c.text << '"';
  }
  EXPECT_EQ(fx().dispatch(effCanDo, 0, 0, nullptr), -1);
}

TEST_F(HostOperationsTest, NamesAndVersion) {
  intptr_t answer = 0;
  EXPECT_EQ(request(effGetEffectName, 0, &answer), "qor006(Kestrune)");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(request(effGetVendorString, 0, &answer), "Qorvane");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(request(effGetProductString, 0, &answer), "Kestrune");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(fx().dispatch(effGetVendorVersion), 102);
}

TEST_F(HostOperationsTest, IndexesOutsideTheParametersReadAndChangeNothing) {
  fx().setProgram(7);
  const std::vector<unsigned char> before = chunk();
  const std::vector<float> cache(objectOf(record()).instrument().desk().paramValues,
                                 objectOf(record()).instrument().desk().paramValues + 24);
  for (int32_t index : {-1, 24, 25, 1000, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(request(effGetParamName, index), "");
    EXPECT_EQ(request(effGetParamLabel, index), "");
    EXPECT_EQ(request(effGetParamDisplay, index), "");
    EXPECT_EQ(value(index), 0.0f);
    set(index, 1.0f);
    set(index, 0.0f);
  }
  EXPECT_EQ(chunk(), before);
  const float* after = objectOf(record()).instrument().desk().paramValues;
  EXPECT_EQ(std::vector<float>(after, after + 24), cache);
}

// Hosts write back what they read, over and over: automation in read mode, generic editors,
// restoring a project. The state stays as it was, for every program and for a loaded patch whose
// cutoffs a round trip used to pull down a hertz and whose envelopes are in no bank entry.
TEST_F(HostOperationsTest, WritingBackWhatWasReadChangesNothing) {
  constexpr int kNamedPrograms = 91;
  constexpr int kRounds = 10;
  auto writeBackAll = [this](const std::string& what) {
    const std::vector<unsigned char> before = chunk();
    for (int round = 0; round < kRounds; ++round)
      for (int32_t j = 0; j < 24; ++j)
        set(j, value(j));
    EXPECT_EQ(chunk(), before) << what;
  };
  for (int32_t program = 0; program < kNamedPrograms; ++program) {
    fx().setProgram(program);
    writeBackAll("program " + std::to_string(program));
  }

  fx().setProgram(7);
  std::vector<unsigned char> bytes = chunk();
  PatchRecord patch;
  std::memcpy(&patch, bytes.data(), sizeof patch);
  patch.hpfCutoff = 40.0f;
  patch.lpfCutoff = 5500.0f;
  patch.volumeEnv.level[2] += 1;
  patch.pitchStart = int8_t(patch.pitchEnv.level[0] + 1);
  std::memcpy(bytes.data(), &patch, sizeof patch);
  ASSERT_EQ(fx().dispatch(effSetChunk, 0, intptr_t(bytes.size()), bytes.data()), 240);
  writeBackAll("a loaded patch");
}

}  // namespace
