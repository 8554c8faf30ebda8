// The faster paths against the straightforward reference loops: the same score played on every
// wave type, with modulation, bend, releases and all sixteen voices, through filters, chorus and
// shaper, with the chorus off and on, and one note alone: every path gives the reference's
// samples exactly, the filters' tails through their flush level included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/voice_lanes.h"
#include "tests/engine_fixture.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 260;  // about three seconds at 44.1 kHz

struct Event {
  int block;
  int16_t status, data1, data2;
};

// Chords building up to every voice, notes let go while others hold, notes beyond every voice
// that take busy ones, a bend and a change of the modulation amount on the way, and everything
// released before the end so tails ring out.
std::vector<Event> score() {
  std::vector<Event> events;
  for (int v = 0; v < 16; ++v)
    events.push_back({2 * v, 0x90, int16_t(36 + 3 * v), int16_t(40 + 5 * v)});
  for (int v = 0; v < 16; v += 3)
    events.push_back({40 + v, 0x80, int16_t(36 + 3 * v), 0});
  events.push_back({60, 0xB0, 1, 100});
  for (int v = 0; v < 6; ++v)
    events.push_back({70 + v, 0x90, int16_t(80 + v), 90});
  for (int v = 0; v < 3; ++v)
    events.push_back({80 + v, 0x90, int16_t(90 + v), 100});
  events.push_back({100, 0xE0, 0, 0});  // with the channel's bend set below
  for (int v = 0; v < 16; ++v)
    events.push_back({150, 0x80, int16_t(36 + 3 * v), 0});
  for (int v = 0; v < 6; ++v)
    events.push_back({160, 0x80, int16_t(80 + v), 0});
  for (int v = 0; v < 3; ++v)
    events.push_back({160, 0x80, int16_t(90 + v), 0});
  return events;
}

// One note held through its envelopes' segments, bent, then let go: the path a lone voice takes.
std::vector<Event> oneNote() {
  return {{0, 0x90, 57, 100}, {100, 0xE0, 0, 0}, {200, 0x80, 57, 0}};
}

// farOut: modulation and pitch envelopes that take read positions more than a period past the
// table's end, and backwards, so that the fast paths' rare wraps are taken too.
std::vector<float> play(const std::vector<Event>& events, RenderPath path, int8_t waveType,
                        float sampleRate, float chorusDepth, bool farOut = false) {
  TestEngine engine(sampleRate, kBlock);
  engine.selectProgram(0);
  PatchRecord& patch = engine.patch();
  patch.wave.type = waveType;
  patch.modLevel = 40;
  if (farOut) {
    patch.modLevel = 100;
    for (int8_t& level : patch.modEnv.level)
      level = 127;
    patch.pitchStart = -128;
  }
  patch.hpfCutoff = 200.0f;
  patch.lpfCutoff = 3000.0f;
  patch.chorusDepth = chorusDepth;
  engine.engine.setProgram(-1);
  engine.state().renderPath = path;

  std::vector<float> out;
  for (int block = 0; block < kBlocks; ++block) {
    for (const Event& e : events) {
      if (e.block != block) continue;
      if (e.status == 0xE0) engine.engine.channels[0].bendRatio = 1.0594631f;
      engine.engine.midiEvent(e.status, e.data1, e.data2);
    }
    std::vector<float> right;
    const std::vector<float> left = engine.render(kBlock, &right);
    for (int j = 0; j < kBlock; ++j) {
      out.push_back(left[size_t(j)]);
      out.push_back(right[size_t(j)]);
    }
  }
  return out;
}

TEST(VoiceLanes, EveryPathPlaysTheReferenceSamples) {
  const int8_t waveTypes[] = {WaveSin, WaveRect, WaveRect2, WaveSinN, WaveSinX};
  const std::vector<Event> scores[] = {score(), oneNote()};
  for (const std::vector<Event>& events : scores) {
    for (const float chorusDepth : {0.0f, 0.6f}) {  // 0 switches the chorus off
      for (const float rate : {44100.0f, 96000.0f}) {
        for (const int8_t type : waveTypes) {
          const std::vector<float> reference =
              play(events, RenderPath::Reference, type, rate, chorusDepth);
          float loudest = 0.0f;
          for (float v : reference)
            loudest = std::max(loudest, std::fabs(v));
          ASSERT_GT(loudest, 0.01f) << "wave type " << int(type);

          for (const RenderPath path : {RenderPath::Scalar, RenderPath::Sse2, RenderPath::Avx2}) {
            if (!renderPathAvailable(path)) continue;
            SCOPED_TRACE(testing::Message() << "path " << int(path) << ", wave type " << int(type)
                                            << " at " << rate << ", chorus " << chorusDepth);
            const std::vector<float> fast = play(events, path, type, rate, chorusDepth);
            ASSERT_EQ(fast.size(), reference.size());
            EXPECT_EQ(fast, reference);
          }
        }
      }
    }
  }
}

// Positions far out of the table, forwards and backwards: the wraps beyond one period.
TEST(VoiceLanes, PositionsFarOutOfTheTableWrapAsTheReferenceWraps) {
  for (const int8_t type : {WaveSin, WaveRect, WaveSinX}) {
    const std::vector<float> reference =
        play(score(), RenderPath::Reference, type, 44100.0f, 0.6f, true);
    for (const RenderPath path : {RenderPath::Scalar, RenderPath::Sse2, RenderPath::Avx2}) {
      if (!renderPathAvailable(path)) continue;
      SCOPED_TRACE(testing::Message() << "path " << int(path) << ", wave type " << int(type));
      EXPECT_EQ(play(score(), path, type, 44100.0f, 0.6f, true), reference);
    }
  }
}

}  // namespace
