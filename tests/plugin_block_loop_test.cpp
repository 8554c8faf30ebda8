// The block walk, the channel records and the event queue, without an engine: recording sinks
// stand in for the renderer and the note handler, so every cut and every engine call is visible.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/block_loop.h"
#include "plugin/vst2/event_list.h"
#include "tools/host/vst_events.h"

namespace {

// Writes down what the walk asks for: "r<pos>+<frames>" and "a<deltaFrames>" for an applied
// record.
class RecordingSink final : public BlockSink {
 public:
  bool suspended() const noexcept override { return renders >= suspendAfterRenders; }
  void render(int32_t position, int32_t frames) noexcept override {
    ++renders;
    ops.push_back("r" + std::to_string(position) + "+" + std::to_string(frames));
  }
  void apply(const MidiQueueEntry& record) noexcept override {
    ops.push_back("a" + std::to_string(record.deltaFrames) + ":" + std::to_string(record.data1));
  }

  std::string joined() const {
    std::string all;
    for (const std::string& op : ops)
      all += (all.empty() ? "" : " ") + op;
    return all;
  }

  std::vector<std::string> ops;
  int renders = 0;
  int suspendAfterRenders = 1 << 30;
};

struct Call {
  int16_t kind, data1, data2;
  bool operator==(const Call&) const = default;
};

// A key silenced at once is written down as {kSilenced, key, channel}.
constexpr int16_t kSilenced = -1;

class RecordingTarget final : public MidiTarget {
 public:
  void midiEvent(int16_t kind, int16_t data1, int16_t data2) noexcept override {
    calls.push_back({kind, data1, data2});
  }
  void silenceKey(int channel, int key) noexcept override {
    calls.push_back({kSilenced, int16_t(key), int16_t(channel)});
  }
  std::vector<Call> calls;
};

// A queue as the instrument holds it.
struct Queue {
  Queue() : entries(new MidiQueueEntry[kDefaultQueueCapacity]) {}
  ~Queue() { delete[] entries; }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  void push(int32_t deltaFrames, uint8_t data1 = 0) {
    entries[count++] = {deltaFrames, 0x90, data1, 100};
  }

  MidiQueueEntry* entries;
  int32_t count = 0;
  int32_t capacity = kDefaultQueueCapacity;
};

struct CutCase {
  const char* name;
  int32_t frames;
  int32_t maxBlock;
  std::vector<int32_t> offsets;  // queued records; data1 is the record's index
  const char* expected;
};

const CutCase kCuts[] = {
    {"long block, no events", 2048, 512, {}, "r0+512 r512+512 r1024+512 r1536+512"},
    {"remainder", 1500, 1024, {}, "r0+1024 r1024+476"},
    {"event at 0 comes first", 1024, 512, {0, 300}, "a0:0 r0+300 a300:1 r300+512 r812+212"},
    {"same offset in queue order",
     256,
     512,
     {100, 100, 100},
     "r0+100 a100:0 a100:1 a100:2 r100+156"},
    {"offsets at or past the end, in order, after the block",
     256,
     512,
     {256, 1000, 300},
     "r0+256 a256:0 a1000:1 a300:2"},
    {"a later event before an earlier one",
     512,
     512,
     {200, 100, 300},
     "r0+200 a200:0 a100:1 r200+100 a300:2 r300+212"},
    {"negative offset applied first", 64, 512, {-5}, "a-5:0 r0+64"},
    {"block size below 1 still advances", 3, 0, {1}, "r0+1 a1:0 r1+1 r2+1"},
};

TEST(BlockLoop, CutsAtOffsetsAndBlockSizeAndEmptiesTheQueue) {
  for (const CutCase& c : kCuts) {
    SCOPED_TRACE(c.name);
    Queue queue;
    for (size_t i = 0; i < c.offsets.size(); ++i)
      queue.push(c.offsets[i], uint8_t(i));
    RecordingSink sink;
    runBlockLoop(queue.entries, queue.count, c.frames, c.maxBlock, sink);
    EXPECT_EQ(sink.joined(), c.expected);
    EXPECT_EQ(queue.count, 0);
  }
}

TEST(BlockLoop, NoFramesKeepsTheQueue) {
  Queue queue;
  queue.push(0, 0);
  queue.push(10, 1);
  RecordingSink sink;
  runBlockLoop(queue.entries, queue.count, 0, 512, sink);
  EXPECT_TRUE(sink.ops.empty());
  ASSERT_EQ(queue.count, 2);

  // The next block applies them, each once.
  runBlockLoop(queue.entries, queue.count, 20, 512, sink);
  EXPECT_EQ(sink.joined(), "a0:0 r0+10 a10:1 r10+10");
  EXPECT_EQ(queue.count, 0);
}

TEST(BlockLoop, SuspensionKeepsOnlyTheRecordsNotYetApplied) {
  Queue queue;
  queue.push(0, 0);
  queue.push(300, 1);
  queue.push(600, 2);
  RecordingSink sink;
  sink.suspendAfterRenders = 2;
  runBlockLoop(queue.entries, queue.count, 1024, 256, sink);
  EXPECT_EQ(sink.joined(), "a0:0 r0+256 r256+44 a300:1");
  ASSERT_EQ(queue.count, 1);
  EXPECT_EQ(queue.entries[0].deltaFrames, 600);

  sink.ops.clear();
  sink.suspendAfterRenders = 1 << 30;
  runBlockLoop(queue.entries, queue.count, 1024, 1024, sink);
  EXPECT_EQ(sink.joined(), "r0+600 a600:2 r600+424");
  EXPECT_EQ(queue.count, 0);
}

TEST(BlockLoop, SuspendedFromTheStartTouchesNothing) {
  Queue queue;
  queue.push(0, 0);
  RecordingSink sink;
  sink.suspendAfterRenders = 0;
  runBlockLoop(queue.entries, queue.count, 512, 512, sink);
  EXPECT_TRUE(sink.ops.empty());
  EXPECT_EQ(queue.count, 1);
}

// Channel records and engine calls.

bool sameRecord(const MidiChannelState& a, const MidiChannelState& b) {
  return std::memcmp(a.noteVelocity, b.noteVelocity, sizeof a.noteVelocity) == 0 &&
         a.volume == b.volume && a.expression == b.expression && a.leftGain == b.leftGain &&
         a.rightGain == b.rightGain && a.bendRatio == b.bendRatio && a.modulation == b.modulation &&
         a.bendRange == b.bendRange && a.rpnLsb == b.rpnLsb && a.rpnMsb == b.rpnMsb;
}

class ChannelTest : public ::testing::Test {
 protected:
  void send(uint8_t status, uint8_t data1, uint8_t data2) {
    applyMidiRecord(channels, MidiQueueEntry{0, status, data1, data2}, target);
  }
  bool unchanged(int channel) const { return sameRecord(channels[channel], MidiChannelState{}); }

  MidiChannelState channels[kMidiChannelCount];
  RecordingTarget target;
};

TEST_F(ChannelTest, PanGains) {
  struct PanCase {
    uint8_t value;
    float left, right;
  };
  const PanCase kPan[] = {{0, 1.0f, 0.0f},
                          {62, 1.0f, 1.0038096f},
                          {63, 1.0f, 1.0f},
                          {64, 0.984375f, 1.0f},
                          {127, 0.0f, 1.0f}};
  for (const PanCase& c : kPan) {
    SCOPED_TRACE(int(c.value));
    send(0xB0, 10, c.value);
    EXPECT_FLOAT_EQ(channels[0].leftGain, c.left);
    EXPECT_FLOAT_EQ(channels[0].rightGain, c.right);
  }
  // Every controller reaches the engine, handled here or not.
  EXPECT_EQ(target.calls.size(), std::size(kPan));
  EXPECT_EQ(target.calls.back(), (Call{0xB0, 10, 127}));
}

TEST_F(ChannelTest, BendRangeFollowsRegisteredParameterZeroOnly) {
  struct RangeCase {
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> controllers;
    float range;
  };
  const RangeCase kRanges[] = {
      {"no parameter ever chosen", {{6, 12}}, 2.0f},
      {"parameter 0 chosen", {{101, 0}, {100, 0}, {6, 1}}, 1.0594631f},
      {"another parameter", {{101, 127}, {6, 12}}, 2.0f},
      {"back to parameter 0", {{101, 127}, {6, 12}, {101, 0}, {6, 24}}, 4.0f},
  };
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(c.name);
    channels[1] = MidiChannelState{};
    for (auto [controller, value] : c.controllers)
      send(0xB1, controller, value);
    EXPECT_FLOAT_EQ(channels[1].bendRange, c.range);
  }
  // No semitones: no bend at all.
  send(0xB1, 6, 0);
  EXPECT_EQ(channels[1].bendRange, 1.0f);
}

TEST_F(ChannelTest, PitchBendRatioAndTheValueHandedOn) {
  struct BendCase {
    int bend;
    float ratio;
  };
  const BendCase kBends[] = {
      {0, 0.5f}, {4096, 0.75f}, {8192, 1.0f}, {12288, 1.5f}, {16383, 1.9998779f}};
  for (const BendCase& c : kBends) {
    SCOPED_TRACE(c.bend);
    target.calls.clear();
    send(0xE0, uint8_t(c.bend & 0x7F), uint8_t(c.bend >> 7));
    EXPECT_FLOAT_EQ(channels[0].bendRatio, c.ratio);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0], (Call{0xE0, int16_t(c.bend), int16_t(c.bend >> 7)}));
  }
  // A wider range widens both directions.
  channels[0].bendRange = 4.0f;
  send(0xE0, 0, 0);
  EXPECT_FLOAT_EQ(channels[0].bendRatio, 0.25f);
}

TEST_F(ChannelTest, ControllersOnOtherChannelsChangeOnlyTheirRecord) {
  send(0xB5, 7, 64);
  send(0xB5, 11, 127);
  send(0xB5, 1, 127);
  send(0xB5, 10, 0);
  send(0xE5, 0, 0);
  EXPECT_FLOAT_EQ(channels[5].volume, 64 * 0.007874016f);
  EXPECT_FLOAT_EQ(channels[5].expression, 1.0f);
  EXPECT_FLOAT_EQ(channels[5].modulation, 1.0f);
  EXPECT_EQ(channels[5].rightGain, 0.0f);
  EXPECT_EQ(channels[5].bendRatio, 0.5f);
  for (int c = 0; c < kMidiChannelCount; ++c) {
    if (c == 5) continue;
    EXPECT_TRUE(unchanged(c)) << "channel " << c;
  }
}

TEST_F(ChannelTest, NotesMarkTheHeldTable) {
  send(0x93, 60, 100);
  EXPECT_EQ(channels[3].noteVelocity[60], 100);
  send(0x93, 60, 0);  // note on with velocity 0 is a note off
  EXPECT_EQ(channels[3].noteVelocity[60], 0);
  send(0x93, 61, 90);
  send(0x83, 61, 64);
  EXPECT_EQ(channels[3].noteVelocity[61], 0);
  const std::vector<Call> expected = {
      {0x90, 60, 100}, {0x90, 60, 0}, {0x90, 61, 90}, {0x80, 61, 64}};
  EXPECT_EQ(target.calls, expected);
}

// All notes off releases the notes held on its channel, by key or pedal; all sound off silences
// them at once; a second time finds nothing held.
TEST_F(ChannelTest, AllNotesOffReleasesAndAllSoundOffSilencesTheNotesHeldOnThatChannel) {
  for (uint8_t controller : {uint8_t(123), uint8_t(120)}) {
    SCOPED_TRACE(int(controller));
    send(0x92, 60, 100);
    send(0xB2, 64, 127);
    send(0x82, 64, 0);  // held by the pedal
    send(0x91, 67, 80);
    target.calls.clear();
    send(0xB2, controller, 0);
    EXPECT_EQ(channels[2].noteVelocity[60], 0);
    EXPECT_FALSE(channels[2].sustained[64]);
    EXPECT_EQ(channels[1].noteVelocity[67], 80);
    std::vector<Call> expected = {{kSilenced, 60, 2}, {kSilenced, 64, 2}};
    if (controller == 123) expected = {{0x80, 60, 0}, {0x80, 64, 0}};
    expected.push_back({0xB0, controller, 0});
    EXPECT_EQ(target.calls, expected);
    target.calls.clear();
    send(0xB2, controller, 0);
    EXPECT_EQ(target.calls, (std::vector<Call>{{0xB0, controller, 0}}));
    send(0xB2, 64, 0);
    send(0x81, 67, 0);
  }
}

TEST_F(ChannelTest, RecordsThatAreNotMidiChangeNothing) {
  struct BadCase {
    uint8_t status, data1, data2;
  };
  const BadCase kBad[] = {
      {0x90, 0x85, 100}, {0x90, 60, 0xFF}, {0x80, 0xC0, 0},  {0xA0, 60, 0x80},
      {0xB0, 7, 200},    {0xB0, 0xFB, 0},  {0xE0, 0, 0x80},  {0xC0, 0x80, 0},
      {0xD0, 0x90, 0},   {0xF0, 1, 2},     {0xFF, 0x90, 60},
  };
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << int(c.status) << " " << int(c.data1) << " " << int(c.data2));
    send(c.status, c.data1, c.data2);
    EXPECT_TRUE(target.calls.empty());
  }
  // A status below 0x80 is not a status: no record changes.
  send(0x10, 60, 100);
  for (int c = 0; c < kMidiChannelCount; ++c)
    EXPECT_TRUE(unchanged(c)) << "channel " << c;

  // Program change and channel pressure carry one data byte; the unused one is not judged.
  target.calls.clear();
  send(0xC0, 5, 0x80);
  EXPECT_EQ(target.calls, (std::vector<Call>{{0xC0, 5, 0x80}}));
}

// The VST 2 list as the queue takes it.

struct TakenMidi final : MidiSink {
  void queueMidi(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) noexcept override {
    taken.push_back({frame, status, data1, data2});
  }
  std::vector<std::array<int32_t, 4>> taken;
};

TEST(EventQueue, TakesOnlyMidiEventsAndSkipsMissingOnes) {
  TakenMidi sink;
  VstEventList midi(3), sysex(1);
  const std::vector<MidiMessage> messages = {{0, 0x90, 60, 100}, {1, 0x80, 60, 0}, {2, 0xB0, 7, 1}};
  midi.set(messages);
  midi.setPointer(1, nullptr);
  queueEvents(*midi.get(), sink);
  const MidiMessage other = {7, 0xF0, 1, 2};
  queueEvents(*sysex.set(&other, 1, kVstSysExType).get(), sink);
  const std::vector<std::array<int32_t, 4>> expected = {{0, 0x90, 60, 100}, {2, 0xB0, 7, 1}};
  EXPECT_EQ(sink.taken, expected);
}

}  // namespace
