// Voice allocation without stealing, the note-on adjustments of the envelopes, and the
// controllers and ramps the engine handles itself.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/synth_engine.h"
#include "tests/engine_fixture.h"

namespace {

// With every voice busy a note takes the voice released longest ago, else the one held longest,
// the lower one on a tie; note 0 still starts nothing.
TEST(EngineVoices, ANoteBeyondEveryVoiceTakesTheOneLeastMissed) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint32_t>> counts;  // voice, sampleCount
    std::vector<int> released;
    int note;
    int taken;  // -1: none
  };
  const Case kCases[] = {
      {"all held, the oldest", {{3, 900}, {7, 1200}}, {}, 70, 7},
      {"all held, a tie goes lower", {{2, 1200}, {7, 1200}}, {}, 70, 2},
      {"a released one before an older held one", {{7, 5000}, {9, 10}}, {9}, 70, 9},
      {"the one released longest ago", {{4, 300}, {9, 10}}, {4, 9}, 70, 4},
      {"note 0 starts nothing", {{7, 5000}}, {}, 0, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestEngine t;
    for (int note = 40; note < 56; ++note)
      t.noteOn(note);
    Voice* v = t.state().voices;
    for (int i = 0; i < 16; ++i)
      v[i].sampleCount = 100;
    for (const auto& [voice, count] : c.counts)
      v[voice].sampleCount = count;
    for (const int voice : c.released)
      v[voice].state = VoiceReleased;
    t.noteOn(c.note, 77);
    for (int i = 0; i < 16; ++i) {
      const bool taken = i == c.taken;
      EXPECT_EQ(v[i].note == c.note, taken) << "voice " << i;
      if (taken) {
        EXPECT_EQ(v[i].state, VoiceHeld);
        EXPECT_EQ(v[i].velocity, 77);
        EXPECT_EQ(v[i].sampleCount, 0u);
      }
    }
  }
}

// A stolen voice's sound goes on in a tail, fading out, while the voice takes the new note at once;
// tails take no note, with every tail fading a steal stops the old sound dead, and the tails are
// idle again a few milliseconds on.
TEST(EngineVoices, AStolenVoiceFadesOutInATailWhileItsVoiceStartsTheNewNote) {
  TestEngine t;
  for (int note = 40; note < 56; ++note)
    t.noteOn(note);
  t.noteOn(70);
  const Voice* v = t.state().voices;
  EXPECT_EQ(v[0].note, 70);
  EXPECT_EQ(v[0].state, VoiceHeld);
  EXPECT_EQ(v[kVoiceCount].note, 40);
  EXPECT_EQ(v[kVoiceCount].state, VoiceReleased);
  EXPECT_EQ(t.activeVoices(), 16);
  EXPECT_EQ(t.fadingTails(), 1);
  for (int note = 71; note < 71 + kTailVoices; ++note)
    t.noteOn(note);
  EXPECT_EQ(t.activeVoices(), 16);
  EXPECT_EQ(t.fadingTails(), kTailVoices);
  t.render(int(TestEngine::kStandardRate / 50));  // 20 ms
  EXPECT_EQ(t.fadingTails(), 0);
  EXPECT_EQ(t.activeVoices(), 16);
}

// A key struck again with every voice held: the scan releases its voice, which it then takes.
TEST(EngineVoices, AKeyStruckAgainWithEveryVoiceBusyKeepsItsVoice) {
  TestEngine t;
  for (int note = 40; note < 56; ++note)
    t.noteOn(note);
  t.noteOn(45, 60);
  const Voice* v = t.state().voices;
  EXPECT_EQ(v[5].note, 45);
  EXPECT_EQ(v[5].state, VoiceHeld);
  EXPECT_EQ(v[5].velocity, 60);
  EXPECT_EQ(t.activeVoices(), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(v[i].note, 40 + i);
}

TEST(EngineVoices, RepeatedNoteReleasesTheHeldVoiceWhenTheIdleOneComesLater) {
  TestEngine t;
  t.noteOn(60, 80);
  t.noteOn(60, 33);
  const Voice* v = t.state().voices;
  EXPECT_EQ(v[0].state, VoiceReleased);
  EXPECT_EQ(v[0].releaseVelocity, 33);
  EXPECT_EQ(v[1].state, VoiceHeld);
  EXPECT_EQ(v[1].note, 60);
  EXPECT_EQ(v[1].velocity, 33);
}

TEST(EngineVoices, RepeatedNoteKeepsTheHeldVoiceWhenAnIdleOneComesFirst) {
  TestEngine t;
  t.noteOn(50);
  t.noteOn(60);
  t.noteOff(50);
  for (int i = 0; i < 200 && t.state().voices[0].state != VoiceIdle; ++i)
    t.render(1024);
  ASSERT_EQ(t.state().voices[0].state, VoiceIdle);

  t.noteOn(60);
  const Voice* v = t.state().voices;
  EXPECT_EQ(v[0].note, 60);
  EXPECT_EQ(v[0].state, VoiceHeld);
  EXPECT_EQ(v[1].state, VoiceHeld);  // keeps sounding beside the new one
  t.noteOff(60);
  EXPECT_EQ(v[0].state, VoiceReleased);
  EXPECT_EQ(v[1].state, VoiceReleased);
}

TEST(EngineVoices, NoteZeroNeverSounds) {
  TestEngine t;
  t.noteOn(0);
  EXPECT_EQ(t.activeVoices(), 0);
}

TEST(EngineVoices, AttackScalesTheFirstThreeSegmentsOfEveryEnvelope) {
  struct Case {
    int8_t attack;
    float factor;
  };
  for (Case c : {Case{-100, 0.0f}, Case{0, 1.0f}, Case{100, 2.0f}}) {
    SCOPED_TRACE(int(c.attack));
    TestEngine t;
    t.patch().envAttack = c.attack;
    t.noteOn(60, 127);
    const Voice& v = t.state().voices[0];
    const EnvelopeSpec* specs[3] = {&t.patch().volumeEnv, &t.patch().pitchEnv, &t.patch().modEnv};
    for (int e = 0; e < 3; ++e) {
      int32_t end = 0;
      for (int s = 0; s < 3; ++s) {
        end += int32_t(float(specs[e]->time[s]) * c.factor) * 1000;
        EXPECT_EQ(v.envStates[e].segmentEnd[s], end) << e << " " << s;
      }
      EXPECT_EQ(v.envStates[e].releaseTime, specs[e]->time[4] * 1000);  // never scaled
    }
  }
}

TEST(EngineVoices, PitchValuesReplaceThePitchEnvelopeLevels) {
  struct Case {
    int8_t end;
    float releaseLevel;
  };
  for (Case c : {Case{60, 1.0f}, Case{-70, -1.0f}, Case{20, 0.4f}}) {
    TestEngine t;
    t.patch().pitchStart = 11;
    t.patch().pitchAttack = -22;
    t.patch().pitchEnd = c.end;
    t.noteOn(60);
    const EnvelopeState& pitch = t.state().voices[0].envStates[1];
    EXPECT_FLOAT_EQ(pitch.level[0], 0.11f);
    EXPECT_FLOAT_EQ(pitch.level[1], -0.22f);
    EXPECT_FLOAT_EQ(pitch.level[3], float(c.end) * 0.01f);
    EXPECT_FLOAT_EQ(pitch.level[4], c.releaseLevel);
  }
}

TEST(EngineVoices, SoftNotesPullTheAttackLevelTowardsTheNextLevel) {
  TestEngine t;  // "[*keep]": volume L1 100, L2 26
  t.noteOn(60, 127);
  t.noteOn(61, 1);
  EXPECT_FLOAT_EQ(t.state().voices[0].envStates[0].level[1], 1.0f);
  EXPECT_FLOAT_EQ(t.state().voices[1].envStates[0].level[1],
                  0.41f);  // int(100 - 74 * 0.8 * 126/127)
}

TEST(EngineVoices, ExtremeVelocitySensitivityKeepsTimesFiniteAndPositive) {
  for (int8_t sensitivity : {int8_t(127), int8_t(-128)}) {
    TestEngine t;
    t.patch().envVelocity = sensitivity;
    t.noteOn(60, 1);
    t.noteOn(61, 127);
    for (int v = 0; v < 2; ++v) {
      for (int e = 0; e < 3; ++e) {
        const EnvelopeState& env = t.state().voices[v].envStates[e];
        EXPECT_GE(env.segmentEnd[1], env.segmentEnd[0]);
        EXPECT_GE(env.segmentEnd[2], env.segmentEnd[1]);
      }
    }
    for (float s : t.render(8192))
      ASSERT_TRUE(std::isfinite(s));
  }
}

TEST(EngineVoices, VolumeControllerRampsOverFiftyMilliseconds) {
  TestEngine t;
  t.engine.channels[0].volume = 0.0f;
  t.engine.midiEvent(0xB0, 7, 0);
  EXPECT_FLOAT_EQ(t.state().volumeRamp.target, 0.0f);
  t.render(1000);
  EXPECT_GT(t.state().volumeRamp.current, 0.0f);
  t.render(1300);
  EXPECT_EQ(t.state().volumeRamp.current, 0.0f);
  EXPECT_EQ(t.state().volumeRamp.step, 0.0f);
}

TEST(EngineVoices, PitchBendRampMovesWithinTheBlock) {
  TestEngine t;
  t.engine.channels[0].bendRatio = 2.0f;
  t.engine.midiEvent(0xE0, 16383, 0);
  t.render(100);
  const float* bend = t.state().blockBuffer[kBufferBend];
  EXPECT_GT(bend[99], bend[0]);
  EXPECT_NEAR(bend[99], 1.0f + 100.0f * 20.0f / 44100.0f, 1e-5f);
}

TEST(EngineVoices, ControllersTwentyAndTwentyOneWriteThePatch) {
  TestEngine t;
  t.engine.midiEvent(0xB0, 20, 127);
  t.engine.midiEvent(0xB0, 21, 0);
  EXPECT_EQ(t.patch().modLevel, 100);
  EXPECT_EQ(t.patch().envAttack, -80);
  t.engine.midiEvent(0xB0, 21, 127);
  EXPECT_EQ(t.patch().envAttack, 100);
}

// A choke fades its key's voices out within a few milliseconds, held or already releasing, on a
// pad whose own release lasts far longer; other keys sound on, and the key is no longer held.
TEST(EngineVoices, AChokedKeyFadesOutWithinAFewMilliseconds) {
  constexpr int kFadeFrames = 200;  // 4.5 ms at the standard rate
  struct Case {
    const char* name;
    bool releasedFirst;
    int key;
  };
  const Case kCases[] = {{"held", false, 60}, {"releasing", true, 60}, {"every key", false, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestEngine t;
    t.selectProgram(42);
    t.engine.channels[0].noteVelocity[60] = 100;
    t.noteOn(60);
    t.noteOn(64);
    t.render(20000);
    if (c.releasedFirst) {
      t.noteOff(60);
      t.render(1000);
    }
    ASSERT_EQ(t.activeVoices(), 2);
    t.engine.silenceNote(0, c.key);
    EXPECT_EQ(t.engine.channels[0].noteVelocity[60], 0);
    // Not cut dead: the voice fades.
    EXPECT_EQ(t.activeVoices(), 2);
    t.render(kFadeFrames);
    EXPECT_EQ(t.activeVoices(), c.key < 0 ? 0 : 1);
    for (const Voice& v : t.state().voices) {
      if (v.state != VoiceIdle) {
        EXPECT_EQ(v.note, 64);
      }
    }
  }
  // A note's end leaves the pad ringing for longer.
  TestEngine t;
  t.selectProgram(42);
  t.noteOn(60);
  t.render(20000);
  t.noteOff(60);
  t.render(1000 + kFadeFrames);
  EXPECT_EQ(t.activeVoices(), 1);
}

}  // namespace

// A reset leaves nothing of the past: the same notes afterwards sound as in a fresh engine, and
// with no note nothing sounds, whatever the chorus and the filters held.
TEST(EngineVoices, ClearingTheSoundPlaysOnAsAFreshEngineWould) {
  for (const int32_t program : {42, 5, 85}) {
    TestEngine fresh;
    fresh.selectProgram(program);
    TestEngine played;
    played.selectProgram(program);
    for (const int note : {48, 52, 55, 60})
      played.noteOn(note);
    played.render(20000);
    played.engine.clearSound();
    EXPECT_EQ(played.activeVoices(), 0) << program;
    const std::vector<float> after = played.render(4096);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return v == 0.0f; }))
        << program;
    fresh.render(4096);
    fresh.noteOn(60);
    played.noteOn(60);
    EXPECT_EQ(played.render(8192), fresh.render(8192)) << program;
  }
}
