// Kestrune played as an instrument, through the module's entry point: every note in tune at every
// rate, a new note always sounding when every voice is busy, and the sustain pedal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/patch_record.h"
#include "tests/plugin_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kBlock = 256;

struct Note {
  int32_t frame;  // from the start of the performance
  uint8_t status, data1, data2;
};

// A sine with flat envelopes and the effects out of the way, so that each note is one partial at
// its own frequency; releaseMs sets how long a released note rings on, gain (percent) how loud
// it is (low enough, many notes stay clear of the output shaper's bend).
std::vector<unsigned char> plainSine(HostedEffect& fx, int32_t releaseMs, uint8_t gain) {
  void* data = nullptr;
  fx.dispatch(effGetChunk, 0, 0, &data);
  PatchRecord p;
  std::memcpy(&p, data, sizeof p);
  const PatchRecord header = p;
  p = PatchRecord{};
  std::memcpy(p.chunkTag, header.chunkTag, sizeof p.chunkTag);
  p.chunkSize = header.chunkSize;
  p.chunkSizeCheck = header.chunkSizeCheck;
  p.gain = gain;
  p.hpfCutoff = 10.0f;
  p.lpfCutoff = 100000.0f;  // limited below the rate's half
  p.chorusFreq = 1.0f;
  p.wave.type = WaveSin;
  p.wave.cycles = 1;
  p.wave.mix = 1.0f;
  for (EnvelopeSpec* e : {&p.volumeEnv, &p.pitchEnv, &p.modEnv}) {
    e->keyCenter = 64;
    for (int32_t& t : e->time)
      t = 1;
  }
  for (int i = 0; i < 4; ++i)
    p.volumeEnv.level[i] = 100;
  p.volumeEnv.time[4] = releaseMs;
  std::vector<unsigned char> bytes(sizeof p);
  std::memcpy(bytes.data(), &p, sizeof p);
  return bytes;
}

// The left output of the notes, sent at their frames, over frames frames.
std::vector<float> play(HostedEffect& fx, const std::vector<Note>& notes, int32_t frames) {
  std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
  size_t next = 0;
  for (int32_t at = 0; at < frames; at += kBlock) {
    const int32_t length = std::min(kBlock, frames - at);
    std::vector<MidiMessage> due;
    for (; next < notes.size() && notes[next].frame < at + length; ++next) {
      const Note& n = notes[next];
      due.push_back({n.frame - at, n.status, n.data1, n.data2});
    }
    if (!due.empty()) fx.sendMidi(due);
    fx.renderStereo(left.data() + at, right.data() + at, length, kBlock);
  }
  return left;
}

class PlayingTest : public PluginTest {
 protected:
  void useSine(int32_t releaseMs = 1, uint8_t gain = 100) {
    std::vector<unsigned char> chunk = plainSine(fx(), releaseMs, gain);
    ASSERT_EQ(fx().dispatch(effSetChunk, 0, intptr_t(chunk.size()), chunk.data()), 240);
  }
  std::vector<float> play(const std::vector<Note>& notes, int32_t frames) {
    return ::play(fx(), notes, frames);
  }
};

double noteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// The amplitude of one frequency over a stretch of the signal, through a Hann window so that
// partials a few hertz away do not leak into it.
double amplitudeAt(const std::vector<float>& s, double hz, double rate, int32_t from, int32_t to) {
  double re = 0.0, im = 0.0, weight = 0.0;
  for (int32_t i = from; i < to; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (i - from) / (to - from));
    re += w * s[size_t(i)] * std::cos(2.0 * kPi * hz * i / rate);
    im += w * s[size_t(i)] * std::sin(2.0 * kPi * hz * i / rate);
    weight += w;
  }
  return 2.0 * std::hypot(re, im) / weight;
}

double rms(const std::vector<float>& s, int32_t from, int32_t to) {
  double sum = 0.0;
  for (int32_t i = from; i < to; ++i)
    sum += double(s[size_t(i)]) * s[size_t(i)];
  return std::sqrt(sum / double(to - from));
}

// Frequency from the upward zero crossings over the second half, each placed by interpolation.
double measuredHz(const std::vector<float>& s, double rate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = s.size() / 2; i + 1 < s.size(); ++i) {
    if (s[i] <= 0.0f && s[i + 1] > 0.0f) {
      const double at = double(i) + s[i] / double(s[i] - s[i + 1]);
      if (first < 0.0)
        first = at;
      else
        ++crossings;
      last = at;
    }
  }
  return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// What a partial at hz sounds like sampled at rate: above half the rate it folds back.
double heardHz(double hz, double rate) {
  hz = std::fmod(hz, rate);
  return hz > rate / 2.0 ? rate - hz : hz;
}

TEST_F(PlayingTest, EveryNoteIsInTuneAtEveryRate) {
  const float kRates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f};
  const int kNotes[] = {60, 69, 96, 100, 108, 112, 120, 127};
  for (const float rate : kRates) {
    for (const int note : kNotes) {
      SCOPED_TRACE(::testing::Message() << "note " << note << " at " << rate << " Hz");
      fx().suspend();
      fx().dispatch(effSetSampleRate, 0, 0, nullptr, rate);
      fx().resume();
      useSine();
      // Two seconds: a crossing placed to a thousandth of a sample resolves far below 0.1 cent.
      const std::vector<float> s = play({{0, 0x90, uint8_t(note), 127}}, int32_t(2 * rate));
      const double wanted = noteHz(note);
      const double cents =
          1200.0 * std::log2((measuredHz(s, rate) + wanted - heardHz(wanted, rate)) / wanted);
      EXPECT_LT(std::fabs(cents), 0.1);
      play({{0, 0x80, uint8_t(note), 0}}, kBlock);
    }
  }
}

constexpr float kRate = kTestRate;
constexpr int32_t kTenth = int32_t(kRate / 10);  // frames

// Sixteen notes held, a whole tone apart from 50 to 80, started one after another.
std::vector<Note> sixteenHeld() {
  std::vector<Note> notes;
  for (int i = 0; i < 16; ++i)
    notes.push_back({i * kBlock, 0x90, uint8_t(50 + 2 * i), 100});
  return notes;
}

// With every voice busy a new note still sounds: it takes the voice released longest ago, else
// the one held longest; a key struck again keeps sounding.
TEST_F(PlayingTest, ANewNoteAlwaysFindsAVoice) {
  struct Case {
    const char* name;
    std::vector<Note> extra;    // after the sixteen
    std::vector<int> sounding;  // notes heard at the end
    std::vector<int> silent;    // notes not heard there
  };
  const int32_t t = kRate / 4;
  const Case kCases[] = {
      {"a seventeenth note takes the voice held longest", {{t, 0x90, 85, 100}}, {85, 52, 80}, {50}},
      {"new notes take the voices released longest ago, in turn",
       {{t, 0x80, 56, 0},
        {t + kBlock, 0x80, 54, 0},
        {2 * t, 0x90, 85, 100},
        {2 * t + kBlock, 0x90, 89, 100}},
       {85, 89, 50, 80},
       {56, 54}},
      {"a released note is taken before any held one",
       {{t, 0x80, 66, 0}, {2 * t, 0x90, 85, 100}},
       {85, 50, 52},
       {66}},
      {"a key struck again while every voice is busy goes on sounding",
       {{t, 0x90, 60, 100}},
       {60, 50, 80},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    useSine(5000, 10);  // released notes ring on through the test
    std::vector<Note> notes = sixteenHeld();
    notes.insert(notes.end(), c.extra.begin(), c.extra.end());
    const int32_t frames = 5 * t;
    const std::vector<float> s = play(notes, frames);
    for (const int note : c.sounding)
      EXPECT_GT(amplitudeAt(s, noteHz(note), kRate, 3 * t, frames), 5e-3) << "note " << note;
    for (const int note : c.silent)
      EXPECT_LT(amplitudeAt(s, noteHz(note), kRate, 3 * t, frames), 2e-4) << "note " << note;
    // Every voice back to idle before the next case: all notes off, then a patch that ends at once.
    play({{0, 0xB0, 123, 0}}, kBlock);
    useSine();
    play({}, 4 * kBlock);
  }
}

// The largest step from one sample to the next over a stretch.
float largestStep(const std::vector<float>& s, int32_t from, int32_t to) {
  float largest = 0.0f;
  for (int32_t i = from + 1; i < to; ++i)
    largest = std::max(largest, std::fabs(s[size_t(i)] - s[size_t(i - 1)]));
  return largest;
}

// All sound off silences its channel's notes at once, held and pedalled, released ones ringing
// on untouched: each fades within a few milliseconds, no step of its end larger than the note's
// own; all notes off leaves them their release.
TEST_F(PlayingTest, AllSoundOffEndsTheNotesAtOnceWithoutAClick) {
  const int32_t t = kRate / 4;
  const int32_t fade = kRate / 100;  // 10 ms: past the few milliseconds of the fade
  for (const uint8_t controller : {uint8_t(120), uint8_t(123)}) {
    SCOPED_TRACE(int(controller));
    useSine(2000, 40);
    const std::vector<float> s = play({{0, 0x90, 69, 100},
                                       {0, 0xB0, 64, 127},
                                       {0, 0x90, 76, 100},
                                       {kBlock, 0x80, 76, 0},
                                       {t, 0xB0, controller, 0}},
                                      2 * t);
    ASSERT_GT(rms(s, t / 2, t), 0.05);
    if (controller == 120) {
      EXPECT_LE(largestStep(s, t, t + fade), largestStep(s, t / 2, t)) << "a click";
      EXPECT_LT(rms(s, t + fade, 2 * t), 1e-4);
    } else {
      EXPECT_GT(rms(s, t + fade, 2 * t), 0.01) << "the release rings on";
    }
    play({{0, 0xB0, 64, 0}, {0, 0xB0, 120, 0}}, kBlock);
    useSine();
    play({}, 4 * kBlock);
  }
}

// A stolen voice's note fades out in a tail while the new note starts on time: the sixteen held
// notes and the seventeenth, less the same without the note the seventeenth steals from (which
// then finds a voice idle), is that note alone; its end steps no larger than it did while held,
// and it is gone within a few milliseconds. Stopped dead, it stepped by up to its whole height.
TEST_F(PlayingTest, AStolenNoteFadesOutWhileTheNewOneStartsOnTime) {
  const int32_t t = kRate / 4;
  const int32_t fade = kRate / 100;
  auto render = [&](bool withStolen) {
    HostedEffect fx(pluginModule());
    fx.start(kTestRate, kTestBlock);
    std::vector<unsigned char> chunk = plainSine(fx, 2000, 5);
    EXPECT_EQ(fx.dispatch(effSetChunk, 0, intptr_t(chunk.size()), chunk.data()), 240);
    std::vector<Note> notes = sixteenHeld();
    if (!withStolen) notes.erase(notes.begin());  // key 50, held longest
    notes.push_back({t, 0x90, 85, 100});
    return ::play(fx, notes, 2 * t);
  };
  const std::vector<float> all = render(true), without = render(false);
  std::vector<float> stolen(all.size());
  for (size_t i = 0; i < all.size(); ++i)
    stolen[i] = all[i] - without[i];
  // What the two renders differ by beyond that note (the voices summed in another order, the
  // output shaper's slight bend) stays under a twentieth of it.
  const double level = rms(stolen, t / 2, t);
  ASSERT_GT(level, 1e-3);
  EXPECT_LE(largestStep(stolen, t, t + fade), largestStep(stolen, t / 2, t)) << "a click";
  EXPECT_GT(rms(stolen, t, t + kRate / 1000), level / 4) << "stopped dead";
  EXPECT_LT(rms(stolen, t + fade, 2 * t), level / 20) << "still sounding";
}

int programNamed(HostedEffect& fx, const std::string& name) {
  for (int p = 0; p < 96; ++p)
    if (fx.programNameIndexed(p) == name) return p;
  return -1;
}

// An arpeggio of 24 notes over a pad whose release outlasts it: each note is heard, the last
// eight too, which no idle voice is left for.
TEST_F(PlayingTest, EveryNoteOfALongArpeggioOverAPadIsHeard) {
  const int pad = programNamed(fx(), "Pad 07");
  ASSERT_GE(pad, 0);
  constexpr int kNotes = 24;
  constexpr int32_t kStep = kTenth * 3 / 2;
  auto arpeggio = [&](int without) {
    std::vector<Note> notes;
    for (int i = 0; i < kNotes; ++i) {
      if (i == without) continue;
      notes.push_back({i * kStep, 0x90, uint8_t(48 + i), 100});
      notes.push_back({i * kStep + 4 * kStep, 0x80, uint8_t(48 + i), 0});
    }
    std::sort(notes.begin(), notes.end(),
              [](const Note& a, const Note& b) { return a.frame < b.frame; });
    return notes;
  };
  const int32_t frames = (kNotes + 8) * kStep;
  auto render = [&](int without) {
    HostedEffect fx(pluginModule());
    fx.start(kTestRate, kTestBlock);
    fx.setProgram(pad);
    return ::play(fx, arpeggio(without), frames);
  };
  const std::vector<float> whole = render(-1);
  for (int i = 0; i < kNotes; ++i) {
    SCOPED_TRACE(::testing::Message() << "note " << i + 1);
    const std::vector<float> without = render(i);
    std::vector<float> difference(whole.size());
    for (size_t k = 0; k < whole.size(); ++k)
      difference[k] = whole[k] - without[k];
    EXPECT_GT(rms(difference, i * kStep, (i + 8) * kStep), 1e-3)
        << rms(whole, i * kStep, (i + 8) * kStep);
  }
}

// The sustain pedal (controller 64) of a channel keeps the keys let go on that channel sounding
// until it lifts; it holds nothing of another channel, and all-notes-off ends what it holds.
TEST_F(PlayingTest, TheSustainPedalHoldsTheKeysLetGoUntilItLifts) {
  const int32_t t = kTenth;
  struct Case {
    const char* name;
    std::vector<Note> events;  // with note 60 on channel 1 from 0 to t
    bool heldOn;               // sounding from 2t to 3t, after the key was let go
    bool afterLift;            // sounding from 4t to 5t, after the pedal lifted at 3t
  };
  const Case kCases[] = {
      {"no pedal", {}, false, false},
      {"pedal down before the key is let go",
       {{t / 2, 0xB0, 64, 127}, {3 * t, 0xB0, 64, 0}},
       true,
       false},
      {"a pedal below 64 is up", {{t / 2, 0xB0, 64, 63}}, false, false},
      {"a note off as a note on of velocity 0",
       {{t / 2, 0xB0, 64, 64}, {t, 0x90, 60, 0}, {3 * t, 0xB0, 64, 0}},
       true,
       false},
      {"the pedal of another channel",
       {{t / 2, 0xB1, 64, 127}, {3 * t, 0xB1, 64, 0}},
       false,
       false},
      {"all notes off under the pedal",
       {{t / 2, 0xB0, 64, 127}, {3 * t / 2, 0xB0, 123, 0}},
       false,
       false},
      {"a key struck again under the pedal is down when it lifts",
       {{t / 2, 0xB0, 64, 127}, {3 * t / 2, 0x90, 60, 100}, {3 * t, 0xB0, 64, 0}},
       true,
       true},
  };
  useSine();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Note> notes = {{0, 0x90, 60, 100}, {t, 0x80, 60, 0}};
    notes.insert(notes.end(), c.events.begin(), c.events.end());
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note& a, const Note& b) { return a.frame < b.frame; });
    const std::vector<float> s = play(notes, 5 * t);
    EXPECT_EQ(rms(s, 2 * t, 3 * t) > 1e-2, c.heldOn);
    EXPECT_EQ(rms(s, 4 * t, 5 * t) > 1e-2, c.afterLift);
    EXPECT_LT(rms(s, 0, t / 2), 1.0);  // the note itself played
    EXPECT_GT(rms(s, 0, t / 2), 1e-2);
    play({{0, 0xB0, 64, 0}, {0, 0xB1, 64, 0}, {0, 0xB0, 123, 0}}, 4 * kBlock);
  }
}

}  // namespace
