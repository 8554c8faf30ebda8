// The built-in bank: 91 named sounds in program order, then five empty slots. Constant data only;
// the engine copies it into its own bank at start-up, and selecting programs is left to it.
#include <cstddef>

#include "engine/synth_engine.h"

namespace {

constexpr uint8_t kUnityGain = 100;
constexpr int8_t kPitchLimit = 100;

// Envelopes read {keyCenter, keyFollow, {L0, L1, L2, L3, L4}, 0, {T0, T1, T2, T3, T4}}, levels in
// percent and times in milliseconds: L0 moves to L1 over T0, L1 holds for T1, then moves to L2
// over T2 and to L3 over T3; L3 lasts while the key is held, and the release runs from wherever
// the envelope is to L4 over T4, then drops to 0.
struct EnvelopeSet {
  const char* name;  // nullptr: the set goes by the name of the program that carries it
  EnvelopeSpec volume;
  EnvelopeSpec pitch;
  EnvelopeSpec mod;
};

struct Wave {
  WaveType type;
  float param[kWaveParamCount];
};

// One program as written below; fields keep the names of the record they fill.
struct Sound {
  const char* patchName;
  int8_t envSet;
  uint8_t gain = kUnityGain;
  Wave wave;
  int8_t window = 0;
  int8_t modLevel;
  int8_t modTimes;
  float modX;
  float modY;
  float hpfCutoff;
  float lpfCutoff;
  float chorusFreq;
  float chorusDepth;
  int8_t envAttack = 0;
  int8_t envSustain = 0;
  EnvelopeSet env;
};

// Never defined as constexpr: reaching it stops the bank's constant initialisation, so a name
// that leaves no room for its terminator fails the build instead of running into the next field.
void nameDoesNotFit() {}

template <size_t N>
constexpr void copyName(char (&field)[N], const char* text) {
  for (size_t i = 0; text[i] != 0; ++i) {
    if (i + 1 >= N) nameDoesNotFit();
    field[i] = text[i];
  }
}

constexpr int8_t pitchValue(int8_t level) {
  return level > kPitchLimit ? kPitchLimit : level < -kPitchLimit ? -kPitchLimit : level;
}

constexpr PatchRecord patch(const Sound& s) {
  PatchRecord r{};
  copyName(r.patchName, s.patchName);
  r.gain = s.gain;
  r.window = s.window;
  r.modLevel = s.modLevel;
  r.modTimes = s.modTimes;
  r.modX = s.modX;
  r.modY = s.modY;
  r.hpfCutoff = s.hpfCutoff;
  r.lpfCutoff = s.lpfCutoff;
  r.chorusFreq = s.chorusFreq;
  r.chorusDepth = s.chorusDepth;
  r.envAttack = s.envAttack;
  r.envSustain = s.envSustain;
  r.envSet = s.envSet;
  r.wave.type = s.wave.type;
  r.wave.cycles = 1;
  r.wave.mix = 1.0f;
  for (int i = 0; i < kWaveParamCount; ++i) {
    r.wave.param[i] = s.wave.param[i];
  }
  copyName(r.envName, s.env.name != nullptr ? s.env.name : s.patchName);
  r.volumeEnv = s.env.volume;
  r.pitchEnv = s.env.pitch;
  r.modEnv = s.env.mod;
  // Start the pitch values where selecting the program puts them, so that the record reads the
  // same in a patch file as it sounds.
  r.pitchStart = pitchValue(s.env.pitch.level[0]);
  r.pitchAttack = pitchValue(s.env.pitch.level[1]);
  r.pitchEnd = pitchValue(s.env.pitch.level[3]);
  return r;
}

// For the records whose stored pitch values differ from their envelope's levels.
constexpr PatchRecord withPitch(PatchRecord r, int8_t start, int8_t attack, int8_t end) {
  r.pitchStart = start;
  r.pitchAttack = attack;
  r.pitchEnd = end;
  return r;
}

// Main waves shared by several families; "Rect" parts are rise, high, fall, zero, fall, low, rise.
constexpr Wave kSaw = {WaveRect, {1, 0, 0, 0, 0, 0, 1}};
constexpr Wave kSquare = {WaveRect, {0, 1, 0, 0, 0, 1, 0}};
constexpr Wave kPulse = {WaveRect, {0, 0.4, 0, 0, 0, 1.6, 0}};
constexpr Wave kNarrowPulse = {WaveRect, {0, 0.25, 0, 0, 0, 1.75, 0}};
constexpr Wave kSoftSquare = {WaveRect2, {0.1, 1, 0.1, 0, 0.1, 1, 0.1}};

// Pitch envelopes that leave the note alone, one per key-follow setting in use.
constexpr EnvelopeSpec kSteady64x5 = {64, 5, {0, 0, 0, 0, 0}, 0, {10, 10, 10, 10, 10}};
constexpr EnvelopeSpec kSteady64x9 = {64, 9, {0, 0, 0, 0, 0}, 0, {10, 10, 10, 10, 10}};
constexpr EnvelopeSpec kSteady64x10 = {64, 10, {0, 0, 0, 0, 0}, 0, {10, 10, 10, 10, 10}};
constexpr EnvelopeSpec kSteady64x2 = {64, 2, {0, 0, 0, 0, 0}, 0, {10, 10, 10, 10, 10}};
constexpr EnvelopeSpec kSteady38x5 = {38, 5, {0, 0, 0, 0, 0}, 0, {10, 10, 10, 10, 10}};

constexpr EnvelopeSet kType01 = {
    "type-01",
    {38, 9, {30, 100, 26, 2, 0}, 0, {2, 50, 200, 7000, 30}},
    {38, 9, {-15, 1, -1, 0, -10}, 0, {15, 10, 100, 1000, 30}},
    {38, 9, {30, 70, 10, 2, 50}, 0, {2, 5, 10, 300, 25}},
};

// Leads: quick attack, high sustain, brightness held by the modulation envelope.
constexpr EnvelopeSet kLead1 = {
    "Lead 1",
    {64, 5, {0, 100, 90, 85, 0}, 0, {5, 20, 200, 400, 120}},
    kSteady64x5,
    {64, 5, {60, 100, 70, 60, 30}, 0, {5, 30, 300, 500, 150}},
};
constexpr EnvelopeSet kLead2 = {
    "Lead 2",
    {64, 5, {0, 100, 95, 90, 0}, 0, {8, 10, 150, 300, 150}},
    {64, 5, {-8, 0, 0, 0, 0}, 0, {60, 10, 10, 10, 100}},
    {64, 5, {20, 100, 80, 75, 40}, 0, {30, 40, 400, 800, 150}},
};
constexpr EnvelopeSet kLead3 = {
    "Lead 3",
    {32, 5, {1, 100, 70, 80, 0}, 0, {15, 30, 390, 200, 80}},
    {32, 5, {30, 0, 0, 1, -20}, 0, {45, 20, 50, 2000, 70}},
    {32, 5, {10, 100, 70, 75, 10}, 0, {120, 65, 100, 50, 90}},
};
constexpr EnvelopeSet kLead4 = {
    "Lead 4",
    {64, 5, {0, 100, 85, 80, 0}, 0, {3, 40, 250, 600, 200}},
    {64, 5, {12, 0, 0, 0, 0}, 0, {25, 10, 10, 10, 100}},
    {64, 5, {100, 90, 60, 50, 20}, 0, {3, 40, 300, 900, 200}},
};
constexpr EnvelopeSet kLead5 = {
    "Lead 5",
    {64, 5, {10, 100, 100, 95, 0}, 0, {20, 50, 300, 500, 250}},
    {64, 5, {0, 0, 1, 0, 0}, 0, {10, 200, 300, 1000, 100}},
    {64, 5, {30, 80, 100, 90, 50}, 0, {40, 100, 600, 1200, 250}},
};
constexpr EnvelopeSet kLead6 = {
    "Lead 6",
    {38, 9, {0, 100, 80, 75, 0}, 0, {4, 15, 180, 800, 160}},
    {38, 9, {0, 0, 0, 0, 0}, 0, {10, 10, 10, 10, 10}},
    {38, 9, {100, 100, 50, 40, 20}, 0, {4, 20, 200, 1000, 160}},
};
constexpr EnvelopeSet kLead7 = {
    "Lead 7",
    {64, 5, {0, 100, 90, 90, 0}, 0, {2, 30, 120, 200, 90}},
    {64, 5, {-3, 1, 0, 0, 0}, 0, {30, 40, 80, 300, 90}},
    {64, 5, {80, 100, 90, 85, 60}, 0, {2, 30, 200, 400, 90}},
};
constexpr EnvelopeSet kLead8 = {
    "Lead 8",
    {64, 10, {20, 100, 85, 80, 0}, 0, {30, 60, 400, 900, 300}},
    kSteady64x10,
    {64, 10, {0, 100, 70, 65, 30}, 0, {60, 80, 500, 1200, 300}},
};
constexpr EnvelopeSet kLeadSlide = {
    nullptr,
    {64, 5, {0, 100, 90, 85, 0}, 0, {6, 20, 250, 500, 180}},
    {64, 5, {-12, 0, 0, 0, 0}, 0, {80, 10, 10, 10, 150}},
    {64, 5, {60, 100, 70, 60, 30}, 0, {6, 30, 300, 500, 180}},
};
constexpr EnvelopeSet kLeadWide = {
    nullptr,
    {64, 5, {0, 100, 95, 92, 0}, 0, {10, 40, 300, 600, 220}},
    kSteady64x5,
    {64, 5, {50, 100, 85, 80, 40}, 0, {10, 60, 400, 800, 220}},
};

// Sequences: short plucks that die away while the key is still down.
constexpr EnvelopeSet kSeqPluck = {
    nullptr,
    {64, 5, {0, 100, 40, 0, 0}, 0, {2, 10, 120, 300, 60}},
    kSteady64x5,
    {64, 5, {100, 100, 20, 0, 0}, 0, {2, 5, 80, 200, 60}},
};
constexpr EnvelopeSet kSeqBlip = {
    nullptr,
    {64, 5, {0, 100, 60, 0, 0}, 0, {1, 30, 80, 150, 40}},
    {64, 5, {20, 0, 0, 0, 0}, 0, {8, 5, 5, 5, 40}},
    {64, 5, {100, 80, 30, 10, 0}, 0, {1, 20, 100, 200, 40}},
};
constexpr EnvelopeSet kSeqGate = {
    nullptr,
    {64, 5, {0, 100, 80, 0, 0}, 0, {3, 60, 100, 250, 80}},
    kSteady64x5,
    {64, 5, {30, 100, 40, 10, 0}, 0, {20, 40, 150, 200, 80}},
};

// Keys, pianos and guitars: instant attack, a decay that shortens towards the top of the range.
constexpr EnvelopeSet kKeysStruck = {
    nullptr,
    {64, 9, {0, 100, 70, 0, 0}, 0, {2, 20, 300, 2500, 250}},
    kSteady64x9,
    {64, 9, {100, 90, 40, 10, 0}, 0, {2, 20, 300, 1500, 250}},
};
constexpr EnvelopeSet kKeysHeld = {
    nullptr,
    {64, 9, {0, 100, 55, 30, 0}, 0, {3, 10, 200, 1800, 300}},
    kSteady64x9,
    {64, 9, {80, 100, 50, 30, 10}, 0, {3, 10, 250, 1500, 300}},
};

// Basses: short decays; the modulation envelope closes like a filter.
constexpr EnvelopeSet kBassPluck = {
    nullptr,
    {38, 5, {0, 100, 70, 50, 0}, 0, {2, 15, 200, 800, 60}},
    kSteady38x5,
    {38, 5, {100, 100, 30, 10, 0}, 0, {2, 10, 150, 400, 60}},
};
constexpr EnvelopeSet kBassPunch = {
    nullptr,
    {38, 5, {0, 100, 60, 40, 0}, 0, {1, 5, 120, 600, 40}},
    {38, 5, {25, 0, 0, 0, 0}, 0, {15, 5, 5, 5, 40}},
    {38, 5, {100, 60, 20, 10, 0}, 0, {1, 10, 100, 300, 40}},
};
constexpr EnvelopeSet kBassRound = {
    nullptr,
    {38, 5, {0, 100, 85, 75, 0}, 0, {4, 30, 250, 1000, 80}},
    kSteady38x5,
    {38, 5, {60, 80, 40, 30, 10}, 0, {4, 30, 300, 800, 80}},
};

// Brass: a medium attack that opens the tone as it swells.
constexpr EnvelopeSet kBrassSwell = {
    nullptr,
    {64, 5, {0, 100, 85, 80, 0}, 0, {60, 30, 300, 800, 200}},
    {64, 5, {-4, 0, 0, 0, 0}, 0, {50, 10, 10, 10, 200}},
    {64, 5, {0, 100, 70, 60, 20}, 0, {80, 40, 300, 800, 200}},
};
constexpr EnvelopeSet kBrassBlow = {
    nullptr,
    {64, 5, {20, 100, 90, 85, 0}, 0, {40, 50, 400, 1000, 250}},
    kSteady64x5,
    {64, 5, {20, 100, 80, 70, 30}, 0, {50, 60, 400, 1000, 250}},
};

// Pads: slow attacks and long releases, with little key follow.
constexpr EnvelopeSet kPad1 = {
    "Pad 1",
    {64, 2, {0, 100, 90, 85, 0}, 0, {800, 200, 1500, 3000, 2000}},
    kSteady64x2,
    {64, 2, {0, 100, 60, 50, 40}, 0, {1200, 300, 2000, 3000, 2000}},
};
constexpr EnvelopeSet kPad2 = {
    "Pad 2",
    {64, 2, {0, 80, 100, 90, 0}, 0, {1500, 300, 2000, 4000, 3000}},
    kSteady64x2,
    {64, 2, {100, 30, 60, 80, 50}, 0, {1500, 500, 3000, 5000, 3000}},
};
constexpr EnvelopeSet kPad3 = {
    "Pad 3",
    {64, 2, {10, 100, 80, 80, 0}, 0, {600, 400, 1200, 2000, 1500}},
    {64, 2, {0, 0, 1, 0, 0}, 0, {100, 500, 2000, 3000, 1500}},
    {64, 2, {20, 80, 100, 70, 30}, 0, {600, 400, 2500, 3000, 1500}},
};
constexpr EnvelopeSet kPad4 = {
    "Pad 4",
    {64, 5, {0, 100, 95, 90, 0}, 0, {2000, 500, 2000, 5000, 4000}},
    kSteady64x5,
    {64, 5, {0, 60, 100, 80, 40}, 0, {2500, 500, 3000, 6000, 4000}},
};
constexpr EnvelopeSet kPad5 = {
    "Pad 5",
    {64, 2, {0, 100, 75, 70, 0}, 0, {400, 100, 1000, 2500, 1800}},
    kSteady64x2,
    {64, 2, {80, 100, 40, 30, 20}, 0, {400, 100, 1500, 3000, 1800}},
};
constexpr EnvelopeSet kPad6 = {
    "Pad 6",
    {38, 2, {0, 90, 100, 95, 0}, 0, {1200, 200, 2500, 4000, 3500}},
    {38, 2, {-2, 0, 0, 0, 0}, 0, {1500, 100, 100, 100, 3500}},
    {38, 2, {50, 100, 50, 60, 30}, 0, {1000, 300, 2500, 4000, 3500}},
};
constexpr EnvelopeSet kPad7 = {
    "Pad 7",
    {64, 5, {0, 100, 85, 85, 0}, 0, {1000, 1000, 3000, 7000, 5000}},
    kSteady64x5,
    {64, 5, {0, 100, 30, 70, 50}, 0, {1500, 1000, 3000, 7000, 5000}},
};
constexpr EnvelopeSet kPadSlow = {
    nullptr,
    {64, 2, {0, 100, 90, 88, 0}, 0, {900, 300, 1800, 3500, 2500}},
    kSteady64x2,
    {64, 2, {30, 100, 70, 60, 40}, 0, {1000, 300, 2000, 3500, 2500}},
};

// Strings: a bowed attack, quicker than the pads.
constexpr EnvelopeSet kStrings1 = {
    "Strings 1",
    {64, 5, {0, 100, 90, 85, 0}, 0, {250, 100, 600, 1500, 600}},
    kSteady64x5,
    {64, 5, {30, 100, 80, 75, 40}, 0, {300, 100, 800, 1500, 600}},
};
constexpr EnvelopeSet kStrings2 = {
    "Strings 2",
    {64, 5, {0, 90, 100, 95, 0}, 0, {400, 200, 1000, 2000, 900}},
    {64, 5, {-2, 0, 0, 0, 0}, 0, {300, 50, 50, 50, 900}},
    {64, 5, {0, 80, 100, 90, 50}, 0, {400, 200, 1200, 2000, 900}},
};
constexpr EnvelopeSet kStrings3 = {
    "Strings 3",
    {64, 5, {0, 100, 85, 80, 0}, 0, {150, 80, 500, 1200, 500}},
    kSteady64x5,
    {64, 5, {50, 100, 70, 65, 30}, 0, {150, 80, 600, 1200, 500}},
};
constexpr EnvelopeSet kStringsSlow = {
    nullptr,
    {64, 5, {0, 100, 92, 90, 0}, 0, {600, 300, 1500, 2500, 1200}},
    kSteady64x5,
    {64, 5, {20, 100, 85, 80, 40}, 0, {700, 300, 1500, 2500, 1200}},
};
constexpr EnvelopeSet kStringsBowed = {
    nullptr,
    {64, 5, {5, 100, 88, 85, 0}, 0, {200, 150, 800, 1800, 700}},
    kSteady64x5,
    {64, 5, {40, 100, 75, 70, 30}, 0, {200, 150, 900, 1800, 700}},
};

constexpr EnvelopeSet kAPiano1 = {
    "A.Piano 1",
    {64, 10, {0, 100, 60, 0, 0}, 0, {2, 5, 400, 5000, 400}},
    kSteady64x10,
    {64, 10, {100, 100, 40, 0, 20}, 0, {2, 5, 300, 3000, 400}},
};
constexpr EnvelopeSet kAPiano2 = {
    "A.Piano 2",
    {64, 10, {0, 100, 50, 0, 0}, 0, {1, 8, 300, 4000, 350}},
    {64, 10, {3, 0, 0, 0, 0}, 0, {10, 5, 5, 5, 350}},
    {64, 10, {100, 90, 30, 0, 10}, 0, {1, 8, 250, 2500, 350}},
};

// Electric pianos: the bright tine fades well before the body of the note.
constexpr EnvelopeSpec kTine = {64, 9, {100, 60, 20, 5, 0}, 0, {2, 10, 200, 1500, 500}};
constexpr EnvelopeSet kEPiano1 = {
    "E.Piano 1",
    {64, 9, {0, 100, 70, 0, 0}, 0, {2, 10, 500, 4000, 500}},
    kSteady64x9,
    kTine,
};
constexpr EnvelopeSet kEPiano2 = {
    "E.Piano 2",
    {64, 9, {0, 100, 65, 0, 0}, 0, {3, 5, 600, 3500, 600}},
    kSteady64x9,
    {64, 9, {80, 100, 30, 10, 0}, 0, {2, 20, 300, 2000, 600}},
};
constexpr EnvelopeSet kEPiano3 = {
    "E.Piano 3",
    {64, 9, {0, 100, 65, 10, 0}, 0, {2, 15, 400, 4500, 700}},
    kSteady64x9,
    kTine,
};
constexpr EnvelopeSet kEPiano4 = {
    "E.Piano 4",
    {64, 9, {0, 100, 60, 0, 0}, 0, {1, 5, 400, 3000, 450}},
    kSteady64x9,
    {64, 9, {100, 80, 30, 0, 0}, 0, {1, 5, 250, 1200, 450}},
};
constexpr EnvelopeSet kEPiano5 = {
    "E.Piano 5",
    {64, 9, {0, 100, 65, 20, 0}, 0, {4, 20, 500, 4000, 800}},
    kSteady64x9,
    {64, 9, {70, 100, 40, 15, 0}, 0, {4, 20, 400, 2500, 800}},
};
constexpr EnvelopeSet kEPiano6 = {
    "E.Piano 6",
    {64, 10, {0, 100, 55, 0, 0}, 0, {2, 5, 350, 2800, 400}},
    kSteady64x10,
    {64, 10, {100, 70, 20, 0, 0}, 0, {2, 5, 200, 1200, 400}},
};
constexpr EnvelopeSet kEPianoSoft = {
    nullptr,
    {64, 9, {0, 100, 70, 15, 0}, 0, {3, 10, 600, 4000, 600}},
    kSteady64x9,
    kTine,
};

// Organ: full level for as long as the key is down.
constexpr EnvelopeSet kOrgan = {
    nullptr,
    {64, 5, {0, 100, 100, 100, 0}, 0, {5, 10, 10, 10, 60}},
    kSteady64x5,
    {64, 5, {100, 100, 100, 100, 100}, 0, {5, 10, 10, 10, 60}},
};

constexpr EnvelopeSet kAGuitar1 = {
    "A.Guitar 1",
    {64, 9, {0, 100, 50, 0, 0}, 0, {1, 5, 200, 2500, 200}},
    kSteady64x9,
    {64, 9, {100, 70, 20, 0, 0}, 0, {1, 5, 150, 1000, 200}},
};
constexpr EnvelopeSet kAGuitar2 = {
    "A.Guitar 2",
    {64, 9, {0, 100, 60, 0, 0}, 0, {2, 8, 300, 3000, 250}},
    kSteady64x9,
    {64, 9, {90, 100, 30, 5, 0}, 0, {2, 8, 200, 1500, 250}},
};
constexpr EnvelopeSet kAGuitar3 = {
    "A.Guitar 3",
    {64, 10, {0, 100, 40, 0, 0}, 0, {1, 3, 150, 1800, 150}},
    {64, 10, {4, 0, 0, 0, 0}, 0, {6, 3, 3, 3, 150}},
    {64, 10, {100, 80, 10, 0, 0}, 0, {1, 3, 100, 800, 150}},
};
constexpr EnvelopeSet kAGuitarPick = {
    nullptr,
    {64, 9, {0, 100, 50, 0, 0}, 0, {1, 4, 200, 2100, 200}},
    kSteady64x9,
    {64, 9, {100, 80, 25, 0, 0}, 0, {1, 4, 150, 1000, 200}},
};

constexpr EnvelopeSet kEGuitarClean = {
    nullptr,
    {64, 9, {0, 100, 70, 30, 0}, 0, {2, 10, 300, 3000, 250}},
    kSteady64x9,
    {64, 9, {100, 80, 40, 20, 0}, 0, {2, 10, 300, 2000, 250}},
};
constexpr EnvelopeSet kEGuitarDrive = {
    nullptr,
    {64, 5, {0, 100, 70, 40, 0}, 0, {3, 20, 400, 3000, 200}},
    {64, 5, {-3, 0, 0, 0, 0}, 0, {20, 10, 10, 10, 200}},
    {64, 5, {100, 100, 80, 70, 30}, 0, {3, 20, 400, 3000, 200}},
};
constexpr EnvelopeSet kEGuitarMute = {
    nullptr,
    {64, 9, {0, 100, 30, 0, 0}, 0, {1, 5, 80, 400, 80}},
    kSteady64x9,
    {64, 9, {80, 60, 20, 0, 0}, 0, {1, 5, 80, 300, 80}},
};

// Bells: a struck attack and a ring of several seconds.
constexpr EnvelopeSpec kBellRing = {64, 9, {100, 80, 40, 0, 20}, 0, {2, 10, 600, 4000, 1500}};
constexpr EnvelopeSet kBell1 = {
    "Bell 1",
    {64, 9, {0, 100, 70, 0, 0}, 0, {2, 10, 800, 6000, 1500}},
    kSteady64x9,
    kBellRing,
};
constexpr EnvelopeSet kBell2 = {
    "Bell 2",
    {64, 9, {0, 100, 60, 0, 0}, 0, {1, 5, 600, 5000, 1200}},
    kSteady64x9,
    {64, 9, {80, 100, 20, 0, 0}, 0, {1, 5, 500, 3000, 1200}},
};
constexpr EnvelopeSet kBell3 = {
    "Bell 3",
    {64, 10, {0, 100, 80, 0, 0}, 0, {3, 20, 1000, 7000, 2000}},
    kSteady64x10,
    {64, 10, {100, 90, 50, 0, 20}, 0, {3, 20, 800, 5000, 2000}},
};
constexpr EnvelopeSet kBell4 = {
    "Bell 4",
    {64, 9, {0, 100, 50, 0, 0}, 0, {1, 5, 400, 4000, 1000}},
    {64, 9, {2, 0, 0, 0, 0}, 0, {10, 5, 5, 5, 1000}},
    kBellRing,
};
constexpr EnvelopeSet kBell5 = {
    "Bell 5",
    {64, 9, {0, 100, 75, 0, 0}, 0, {2, 15, 900, 6500, 1800}},
    kSteady64x9,
    kBellRing,
};
constexpr EnvelopeSet kBell6 = {
    "Bell 6",
    {64, 10, {0, 100, 65, 0, 0}, 0, {1, 10, 700, 5500, 1400}},
    kSteady64x10,
    {64, 10, {90, 100, 30, 0, 10}, 0, {1, 10, 500, 3500, 1400}},
};
constexpr EnvelopeSet kBell7 = {
    "Bell 7",
    {38, 9, {0, 100, 70, 0, 0}, 0, {2, 10, 800, 6000, 1600}},
    {38, 9, {0, 0, 0, 0, 0}, 0, {10, 10, 10, 10, 10}},
    {38, 9, {100, 80, 40, 0, 20}, 0, {2, 10, 600, 4000, 1600}},
};
constexpr EnvelopeSet kBell8 = {
    "Bell 8",
    {64, 9, {20, 100, 80, 0, 0}, 0, {40, 30, 1200, 7000, 2500}},
    kSteady64x9,
    {64, 9, {60, 100, 50, 0, 20}, 0, {40, 30, 1000, 5000, 2500}},
};

constexpr EnvelopeSet kDrum013 = {
    "Drum 013",
    {64, 5, {0, 100, 35, 5, 0}, 0, {2, 100, 390, 4500, 80}},
    {64, 5, {120, -6, -1, -100, -100}, 0, {2, 20, 50, 150, 70}},
    {64, 5, {10, 100, 10, 2, 5}, 0, {2, 3, 15, 300, 90}},
};

// Effects: the pitch and modulation envelopes do the work.
constexpr EnvelopeSet kScratchBack = {
    nullptr,
    {64, 5, {0, 100, 80, 0, 0}, 0, {2, 60, 150, 300, 60}},
    {64, 5, {-90, 80, -60, 0, 0}, 0, {70, 20, 90, 150, 60}},
    {64, 5, {100, 40, 100, 0, 0}, 0, {70, 20, 90, 150, 60}},
};
constexpr EnvelopeSet kScratchForth = {
    nullptr,
    {64, 5, {0, 100, 90, 0, 0}, 0, {1, 40, 120, 250, 50}},
    {64, 5, {70, -80, 60, -30, 0}, 0, {50, 10, 60, 120, 50}},
    {64, 5, {60, 100, 30, 80, 0}, 0, {50, 10, 60, 120, 50}},
};
constexpr EnvelopeSet kExplosion = {
    nullptr,
    {32, 5, {0, 100, 70, 0, 0}, 0, {3, 100, 800, 3500, 1500}},
    {32, 5, {123, 40, -50, -90, 0}, 0, {30, 50, 1000, 3000, 1500}},
    {32, 5, {100, 100, 80, 40, 0}, 0, {3, 100, 1000, 3000, 1500}},
};
constexpr EnvelopeSet kBeam = {
    nullptr,
    {64, 5, {0, 100, 90, 70, 0}, 0, {5, 100, 500, 1500, 400}},
    {64, 5, {100, 60, -20, -50, 0}, 0, {20, 80, 600, 1500, 400}},
    {64, 5, {0, 100, 60, 100, 50}, 0, {200, 100, 600, 1500, 400}},
};
constexpr EnvelopeSet kWah = {
    nullptr,
    {64, 5, {0, 100, 95, 85, 0}, 0, {10, 50, 400, 800, 250}},
    {64, 5, {-5, 0, 0, 0, 0}, 0, {40, 10, 10, 10, 250}},
    {64, 5, {0, 100, 20, 60, 0}, 0, {250, 60, 400, 800, 250}},
};

}  // namespace

// One program to a paragraph; the formatter would give every field a line of its own.
// clang-format off
constinit const PatchRecord kBuiltinBank[kProgramCount] = {
    withPitch(patch({.patchName = "[*keep]", .envSet = 0,
                     .wave = {WaveSin, {0, 11.7, 0, 3.44, 1.86, 0, 1.86}}, .window = 70,
                     .modLevel = 70, .modTimes = 7, .modX = 1.0, .modY = 0.0, .hpfCutoff = 10,
                     .lpfCutoff = 4900, .chorusFreq = 4.9, .chorusDepth = 0.2, .env = kType01}),
              0, 0, 0),
    patch({.patchName = "type-01 Sin", .envSet = 1, .wave = {WaveSin, {2, 0.3}},
           .modLevel = 40, .modTimes = 3, .modX = 1.0, .modY = 0.0, .hpfCutoff = 10,
           .lpfCutoff = 8000, .chorusFreq = 4.9, .chorusDepth = 0.2, .env = kType01}),
    patch({.patchName = "type-01 Rect2", .envSet = 2,
           .wave = {WaveRect2, {0.2, 1, 0.2, 0, 0.2, 1, 0.2}}, .modLevel = 30, .modTimes = 2,
           .modX = 1.0, .modY = 0.0, .hpfCutoff = 10, .lpfCutoff = 6000, .chorusFreq = 4.9,
           .chorusDepth = 0.2, .env = kType01}),
    patch({.patchName = "type-01 Sin-N", .envSet = 3, .wave = {WaveSinN, {1, 1, 6}},
           .modLevel = 30, .modTimes = 4, .modX = 1.0, .modY = 0.0, .hpfCutoff = 10,
           .lpfCutoff = 7000, .chorusFreq = 4.9, .chorusDepth = 0.2, .env = kType01}),
    patch({.patchName = "type-01 Sin-X", .envSet = 4, .wave = {WaveSinX, {1, 3}},
           .modLevel = 20, .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 10,
           .lpfCutoff = 3500, .chorusFreq = 4.9, .chorusDepth = 0.2, .env = kType01}),

    patch({.patchName = "Lead 01", .envSet = 5, .wave = kSaw, .modLevel = 30, .modTimes = 2,
           .modX = 1.0, .modY = 0.0, .hpfCutoff = 40, .lpfCutoff = 8500, .chorusFreq = 5.0,
           .chorusDepth = 0.2, .env = kLead1}),
    patch({.patchName = "Lead 02", .envSet = 6, .wave = kSquare, .modLevel = 25, .modTimes = 1,
           .modX = 1.0, .modY = 0.0, .hpfCutoff = 60, .lpfCutoff = 7500, .chorusFreq = 1.2,
           .chorusDepth = 0.3, .env = kLead2}),
    // Stored with no modulation cycles (read as one) and a cutoff far above any rate's limit.
    withPitch(patch({.patchName = "Lead 03", .envSet = 0,
                     .wave = {WaveSinN, {0, 0.55, 6.0, 0, 0, 0.99, 0}}, .modLevel = 0,
                     .modTimes = 0, .modX = 0.0, .modY = 0.0, .hpfCutoff = 10,
                     .lpfCutoff = 100000, .chorusFreq = 6.0, .chorusDepth = 0.2, .env = kLead3}),
              0, 0, 0),
    patch({.patchName = "Lead 04", .envSet = 8, .wave = {WaveSin, {2, 0.35}}, .modLevel = 60,
           .modTimes = 3, .modX = 1.0, .modY = 0.2, .hpfCutoff = 50, .lpfCutoff = 9000,
           .chorusFreq = 3.3, .chorusDepth = 0.15, .env = kLead4}),
    patch({.patchName = "Lead 05", .envSet = 9, .wave = {WaveSinN, {1, 1, 8}}, .modLevel = 35,
           .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 80, .lpfCutoff = 9500,
           .chorusFreq = 0.8, .chorusDepth = 0.35, .env = kLead5}),
    patch({.patchName = "Lead 06", .envSet = 10, .wave = kPulse, .modLevel = 50, .modTimes = 5,
           .modX = 1.0, .modY = 0.3, .hpfCutoff = 70, .lpfCutoff = 8000, .chorusFreq = 6.2,
           .chorusDepth = 0.1, .env = kLead6}),
    patch({.patchName = "Lead 07", .envSet = 11, .wave = {WaveSin, {3, 0.25}}, .modLevel = 70,
           .modTimes = 4, .modX = 2.0, .modY = 0.5, .hpfCutoff = 90, .lpfCutoff = 10000,
           .chorusFreq = 5.5, .chorusDepth = 0.25, .env = kLead7}),
    patch({.patchName = "Lead 08", .envSet = 12, .wave = kSoftSquare, .modLevel = 45,
           .modTimes = 2, .modX = 1.0, .modY = 0.1, .hpfCutoff = 30, .lpfCutoff = 6500,
           .chorusFreq = 0.6, .chorusDepth = 0.5, .env = kLead8}),
    patch({.patchName = "Lead 09", .envSet = 13, .wave = {WaveSinN, {1, 2, 5}}, .modLevel = 40,
           .modTimes = 3, .modX = 1.0, .modY = 0.0, .hpfCutoff = 60, .lpfCutoff = 9000,
           .chorusFreq = 4.0, .chorusDepth = 0.2, .env = kLeadSlide}),
    patch({.patchName = "Lead 10", .envSet = 14, .wave = {WaveSinX, {1, 1.5}}, .modLevel = 30,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 100, .lpfCutoff = 7000,
           .chorusFreq = 2.5, .chorusDepth = 0.3, .env = kLeadWide}),

    patch({.patchName = "Sequence 01", .envSet = 15, .wave = kSaw, .modLevel = 60,
           .modTimes = 2, .modX = 1.0, .modY = 0.2, .hpfCutoff = 60, .lpfCutoff = 5000,
           .chorusFreq = 0.4, .chorusDepth = 0.1, .env = kSeqPluck}),
    patch({.patchName = "Sequence 02", .envSet = 16, .wave = {WaveSin, {1, 0.4}},
           .modLevel = 50, .modTimes = 4, .modX = 1.0, .modY = 0.0, .hpfCutoff = 80,
           .lpfCutoff = 6000, .chorusFreq = 2.0, .chorusDepth = 0.0, .env = kSeqBlip}),
    patch({.patchName = "Sequence 03", .envSet = 17, .wave = kSquare, .modLevel = 40,
           .modTimes = 3, .modX = 2.0, .modY = 0.5, .hpfCutoff = 100, .lpfCutoff = 4000,
           .chorusFreq = 0.3, .chorusDepth = 0.2, .env = kSeqGate}),
    patch({.patchName = "Sequence 04", .envSet = 18, .wave = {WaveSinN, {1, 1, 4}},
           .modLevel = 70, .modTimes = 6, .modX = 1.0, .modY = 0.0, .hpfCutoff = 50,
           .lpfCutoff = 7000, .chorusFreq = 1.0, .chorusDepth = 0.15, .env = kSeqPluck}),
    patch({.patchName = "Sequence 05", .envSet = 19, .wave = {WaveSinX, {2, 2}}, .modLevel = 30,
           .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 120, .lpfCutoff = 4500,
           .chorusFreq = 0.5, .chorusDepth = 0.0, .env = kSeqBlip}),
    patch({.patchName = "Sequence 06", .envSet = 20,
           .wave = {WaveRect2, {0.5, 0.5, 0.5, 0, 0.5, 0.5, 0.5}}, .modLevel = 55, .modTimes = 5,
           .modX = 1.0, .modY = 0.3, .hpfCutoff = 70, .lpfCutoff = 5500, .chorusFreq = 3.0,
           .chorusDepth = 0.2, .env = kSeqBlip}),
    patch({.patchName = "Sequence 07", .envSet = 21, .wave = {WaveSin, {4, 0.15}},
           .modLevel = 45, .modTimes = 2, .modX = 3.0, .modY = 1.0, .hpfCutoff = 150,
           .lpfCutoff = 8000, .chorusFreq = 0.7, .chorusDepth = 0.3, .env = kSeqPluck}),
    patch({.patchName = "Sequence 08", .envSet = 22, .wave = kNarrowPulse, .modLevel = 35,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 90, .lpfCutoff = 3500,
           .chorusFreq = 5.0, .chorusDepth = 0.1, .env = kSeqBlip}),
    patch({.patchName = "Sequence 09", .envSet = 23, .wave = {WaveSinN, {1, 2, 4}},
           .modLevel = 65, .modTimes = 8, .modX = 1.0, .modY = 0.2, .hpfCutoff = 60,
           .lpfCutoff = 6500, .chorusFreq = 0.2, .chorusDepth = 0.25, .env = kSeqGate}),
    patch({.patchName = "Sequence 10", .envSet = 24, .wave = {WaveSin, {2, 0.5}},
           .modLevel = 80, .modTimes = 3, .modX = 1.0, .modY = 0.5, .hpfCutoff = 200,
           .lpfCutoff = 9000, .chorusFreq = 8.0, .chorusDepth = 0.1, .env = kSeqPluck}),

    patch({.patchName = "Keys 01", .envSet = 25, .wave = {WaveSin, {1, 0.2}}, .modLevel = 40,
           .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 40, .lpfCutoff = 6000,
           .chorusFreq = 1.5, .chorusDepth = 0.2, .env = kKeysStruck}),
    patch({.patchName = "Keys 02", .envSet = 26,
           .wave = {WaveRect2, {0.3, 0.7, 0.3, 0, 0.3, 0.7, 0.3}}, .modLevel = 30, .modTimes = 3,
           .modX = 1.0, .modY = 0.0, .hpfCutoff = 50, .lpfCutoff = 5000, .chorusFreq = 0.9,
           .chorusDepth = 0.3, .env = kKeysHeld}),
    patch({.patchName = "Keys 03", .envSet = 27, .wave = {WaveSinN, {1, 1, 3}}, .modLevel = 50,
           .modTimes = 2, .modX = 2.0, .modY = 0.3, .hpfCutoff = 30, .lpfCutoff = 7000,
           .chorusFreq = 4.0, .chorusDepth = 0.15, .env = kKeysStruck}),
    patch({.patchName = "Keys 04", .envSet = 28, .wave = {WaveSin, {3, 0.1}}, .modLevel = 35,
           .modTimes = 4, .modX = 1.0, .modY = 0.0, .hpfCutoff = 60, .lpfCutoff = 8000,
           .chorusFreq = 0.5, .chorusDepth = 0.4, .envSustain = -20, .env = kKeysHeld}),
    patch({.patchName = "Keys 05", .envSet = 29,
           .wave = {WaveRect, {0.1, 0.9, 0.1, 0.2, 0.1, 0.9, 0.1}}, .modLevel = 45, .modTimes = 2,
           .modX = 1.0, .modY = 0.2, .hpfCutoff = 40, .lpfCutoff = 4500, .chorusFreq = 2.2,
           .chorusDepth = 0.2, .env = kKeysStruck}),
    patch({.patchName = "Keys 06", .envSet = 30, .wave = {WaveSinX, {1, 0.8}}, .modLevel = 25,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 80, .lpfCutoff = 5500,
           .chorusFreq = 1.1, .chorusDepth = 0.25, .env = kKeysHeld}),

    patch({.patchName = "Bass 01", .envSet = 31, .wave = kSaw, .modLevel = 50, .modTimes = 1,
           .modX = 1.0, .modY = 0.0, .hpfCutoff = 20, .lpfCutoff = 1200, .chorusFreq = 0.5,
           .chorusDepth = 0.0, .env = kBassPluck}),
    patch({.patchName = "Bass 02", .envSet = 32, .wave = {WaveSin, {1, 0.15}}, .modLevel = 30,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 15, .lpfCutoff = 1200,
           .chorusFreq = 0.3, .chorusDepth = 0.0, .env = kBassRound}),
    patch({.patchName = "Bass 03", .envSet = 33, .wave = kSquare, .modLevel = 45, .modTimes = 2,
           .modX = 1.0, .modY = 0.0, .hpfCutoff = 25, .lpfCutoff = 1500, .chorusFreq = 0.8,
           .chorusDepth = 0.05, .env = kBassPunch}),
    patch({.patchName = "Bass 04", .envSet = 34, .wave = {WaveSin, {2, 0.25}}, .modLevel = 60,
           .modTimes = 2, .modX = 1.0, .modY = 0.3, .hpfCutoff = 20, .lpfCutoff = 2200,
           .chorusFreq = 0.4, .chorusDepth = 0.0, .env = kBassPluck}),
    patch({.patchName = "Bass 05", .envSet = 35, .wave = {WaveSinN, {1, 1, 5}}, .modLevel = 40,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 30, .lpfCutoff = 1400,
           .chorusFreq = 0.6, .chorusDepth = 0.1, .env = kBassRound}),
    patch({.patchName = "Bass 06", .envSet = 36,
           .wave = {WaveRect2, {0.2, 0.8, 0.2, 0, 0.2, 0.8, 0.2}}, .modLevel = 70, .modTimes = 3,
           .modX = 1.0, .modY = 0.2, .hpfCutoff = 15, .lpfCutoff = 2500, .chorusFreq = 1.0,
           .chorusDepth = 0.0, .env = kBassPunch}),
    patch({.patchName = "Bass 07", .envSet = 37, .wave = {WaveSinX, {1, 1}}, .modLevel = 20,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 40, .lpfCutoff = 1100,
           .chorusFreq = 0.2, .chorusDepth = 0.0, .env = kBassPluck}),

    patch({.patchName = "Brass 01", .envSet = 38, .wave = {WaveSinN, {1, 1, 10}},
           .modLevel = 50, .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 60,
           .lpfCutoff = 5000, .chorusFreq = 0.8, .chorusDepth = 0.2, .env = kBrassSwell}),
    patch({.patchName = "Brass 02", .envSet = 39, .wave = kSaw, .modLevel = 60, .modTimes = 3,
           .modX = 1.0, .modY = 0.2, .hpfCutoff = 80, .lpfCutoff = 4500, .chorusFreq = 1.5,
           .chorusDepth = 0.15, .env = kBrassBlow}),
    patch({.patchName = "Brass 03", .envSet = 40, .wave = {WaveSin, {1, 0.45}}, .modLevel = 40,
           .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 50, .lpfCutoff = 6000,
           .chorusFreq = 0.5, .chorusDepth = 0.3, .env = kBrassSwell}),
    patch({.patchName = "Brass 04", .envSet = 41, .wave = {WaveSinN, {1, 1, 7}}, .window = 20,
           .modLevel = 55, .modTimes = 2, .modX = 1.0, .modY = 0.1, .hpfCutoff = 70,
           .lpfCutoff = 5500, .chorusFreq = 1.0, .chorusDepth = 0.25, .envAttack = 20,
           .env = kBrassBlow}),

    patch({.patchName = "Pad 01", .envSet = 42, .wave = {WaveSinN, {1, 1, 6}}, .window = 30,
           .modLevel = 40, .modTimes = 3, .modX = 1.0, .modY = 0.0, .hpfCutoff = 80,
           .lpfCutoff = 4500, .chorusFreq = 0.6, .chorusDepth = 0.6, .env = kPad1}),
    patch({.patchName = "Pad 02", .envSet = 43,
           .wave = {WaveRect2, {0.8, 0.2, 0.8, 0, 0.8, 0.2, 0.8}}, .modLevel = 50, .modTimes = 2,
           .modX = 1.0, .modY = 0.2, .hpfCutoff = 100, .lpfCutoff = 4000, .chorusFreq = 0.4,
           .chorusDepth = 0.7, .env = kPad2}),
    patch({.patchName = "Pad 03", .envSet = 44, .wave = {WaveSin, {2, 0.2}}, .window = 20,
           .modLevel = 60, .modTimes = 5, .modX = 1.0, .modY = 0.5, .hpfCutoff = 60,
           .lpfCutoff = 5500, .chorusFreq = 1.1, .chorusDepth = 0.5, .env = kPad3}),
    patch({.patchName = "Pad 04", .envSet = 45, .wave = {WaveSinN, {1, 2, 6}}, .modLevel = 30,
           .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 120, .lpfCutoff = 3500,
           .chorusFreq = 0.3, .chorusDepth = 0.8, .env = kPad4}),
    patch({.patchName = "Pad 05", .envSet = 46, .wave = kSaw, .modLevel = 45, .modTimes = 4,
           .modX = 2.0, .modY = 0.3, .hpfCutoff = 90, .lpfCutoff = 5000, .chorusFreq = 0.8,
           .chorusDepth = 0.55, .env = kPad5}),
    patch({.patchName = "Pad 06", .envSet = 47, .wave = {WaveSin, {1, 0.3}}, .window = 40,
           .modLevel = 35, .modTimes = 7, .modX = 1.0, .modY = 0.0, .hpfCutoff = 50,
           .lpfCutoff = 3000, .chorusFreq = 0.2, .chorusDepth = 0.9, .env = kPad6}),
    patch({.patchName = "Pad 07", .envSet = 48, .wave = {WaveSinN, {1, 1, 12}}, .window = 50,
           .modLevel = 25, .modTimes = 3, .modX = 1.0, .modY = 0.1, .hpfCutoff = 150,
           .lpfCutoff = 6000, .chorusFreq = 0.5, .chorusDepth = 0.65, .env = kPad7}),
    patch({.patchName = "Pad 08", .envSet = 49,
           .wave = {WaveRect2, {0.5, 1, 0.5, 0.3, 0.5, 1, 0.5}}, .modLevel = 55, .modTimes = 6,
           .modX = 1.0, .modY = 0.4, .hpfCutoff = 70, .lpfCutoff = 4200, .chorusFreq = 1.4,
           .chorusDepth = 0.5, .envAttack = 20, .env = kPadSlow}),

    patch({.patchName = "Strings 01", .envSet = 50, .wave = kSaw, .modLevel = 35, .modTimes = 2,
           .modX = 1.0, .modY = 0.0, .hpfCutoff = 100, .lpfCutoff = 5500, .chorusFreq = 0.7,
           .chorusDepth = 0.6, .env = kStrings1}),
    patch({.patchName = "Strings 02", .envSet = 51, .wave = {WaveSinN, {1, 1, 9}},
           .modLevel = 30, .modTimes = 3, .modX = 1.0, .modY = 0.0, .hpfCutoff = 120,
           .lpfCutoff = 5000, .chorusFreq = 0.5, .chorusDepth = 0.7, .env = kStrings2}),
    patch({.patchName = "Strings 03", .envSet = 52,
           .wave = {WaveRect2, {1, 0, 0.1, 0, 0, 0, 1}}, .modLevel = 40, .modTimes = 2,
           .modX = 1.0, .modY = 0.2, .hpfCutoff = 90, .lpfCutoff = 6000, .chorusFreq = 0.9,
           .chorusDepth = 0.5, .env = kStrings3}),
    patch({.patchName = "Strings 04", .envSet = 53, .wave = {WaveSin, {1, 0.4}}, .window = 10,
           .modLevel = 45, .modTimes = 4, .modX = 1.0, .modY = 0.0, .hpfCutoff = 110,
           .lpfCutoff = 4500, .chorusFreq = 0.6, .chorusDepth = 0.6, .env = kStringsSlow}),
    patch({.patchName = "Strings 05", .envSet = 54, .wave = {WaveSinN, {1, 1, 14}},
           .modLevel = 25, .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 150,
           .lpfCutoff = 7000, .chorusFreq = 1.2, .chorusDepth = 0.45, .env = kStringsBowed}),

    patch({.patchName = "A.Piano 01", .envSet = 55, .wave = {WaveSin, {1, 0.25}},
           .modLevel = 45, .modTimes = 2, .modX = 1.0, .modY = 0.1, .hpfCutoff = 30,
           .lpfCutoff = 7000, .chorusFreq = 0.3, .chorusDepth = 0.1, .env = kAPiano1}),
    patch({.patchName = "A.Piano 02", .envSet = 56, .wave = {WaveSinN, {1, 1, 4}},
           .modLevel = 40, .modTimes = 3, .modX = 1.0, .modY = 0.0, .hpfCutoff = 40,
           .lpfCutoff = 6000, .chorusFreq = 0.4, .chorusDepth = 0.15, .env = kAPiano2}),

    patch({.patchName = "E.Piano 01", .envSet = 57, .wave = {WaveSin, {1, 0.2}},
           .modLevel = 25, .modTimes = 14, .modX = 1.0, .modY = 0.0, .hpfCutoff = 40,
           .lpfCutoff = 6500, .chorusFreq = 3.5, .chorusDepth = 0.25, .env = kEPiano1}),
    patch({.patchName = "E.Piano 02", .envSet = 58, .wave = {WaveSin, {2, 0.15}},
           .modLevel = 30, .modTimes = 7, .modX = 1.0, .modY = 0.0, .hpfCutoff = 50,
           .lpfCutoff = 6000, .chorusFreq = 4.2, .chorusDepth = 0.3, .env = kEPiano2}),
    patch({.patchName = "E.Piano 03", .envSet = 59, .wave = {WaveSin, {1, 0.35}},
           .modLevel = 20, .modTimes = 12, .modX = 1.0, .modY = 0.0, .hpfCutoff = 30,
           .lpfCutoff = 7500, .chorusFreq = 1.5, .chorusDepth = 0.2, .env = kEPiano3}),
    patch({.patchName = "E.Piano 04", .envSet = 60, .gain = 101, .wave = {WaveSin, {3, 0.1}},
           .modLevel = 35, .modTimes = 5, .modX = 1.0, .modY = 0.2, .hpfCutoff = 60,
           .lpfCutoff = 5500, .chorusFreq = 5.5, .chorusDepth = 0.35, .env = kEPiano4}),
    patch({.patchName = "E.Piano 05", .envSet = 61, .wave = {WaveSin, {1, 0.1}},
           .modLevel = 40, .modTimes = 9, .modX = 1.0, .modY = 0.0, .hpfCutoff = 40,
           .lpfCutoff = 5000, .chorusFreq = 0.9, .chorusDepth = 0.4, .env = kEPiano5}),
    patch({.patchName = "E.Piano 06", .envSet = 62, .wave = {WaveSinN, {1, 1, 2}},
           .modLevel = 30, .modTimes = 14, .modX = 1.0, .modY = 0.0, .hpfCutoff = 50,
           .lpfCutoff = 6000, .chorusFreq = 2.8, .chorusDepth = 0.25, .env = kEPiano6}),
    patch({.patchName = "E.Piano 07", .envSet = 63, .wave = {WaveSin, {2, 0.3}}, .window = 10,
           .modLevel = 25, .modTimes = 10, .modX = 1.0, .modY = 0.1, .hpfCutoff = 45,
           .lpfCutoff = 7000, .chorusFreq = 3.1, .chorusDepth = 0.3, .env = kEPianoSoft}),

    patch({.patchName = "Organ 01", .envSet = 64, .wave = {WaveSinN, {1, 1, 4}},
           .modLevel = 15, .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 40,
           .lpfCutoff = 8000, .chorusFreq = 6.5, .chorusDepth = 0.2, .env = kOrgan}),

    patch({.patchName = "A.Guitar 01", .envSet = 65, .wave = {WaveSin, {1, 0.3}},
           .modLevel = 50, .modTimes = 3, .modX = 1.0, .modY = 0.2, .hpfCutoff = 80,
           .lpfCutoff = 5500, .chorusFreq = 0.5, .chorusDepth = 0.1, .env = kAGuitar1}),
    patch({.patchName = "A.Guitar 02", .envSet = 66,
           .wave = {WaveRect, {0.05, 0.3, 0.05, 0.2, 0.05, 0.3, 0.05}}, .modLevel = 40,
           .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 100, .lpfCutoff = 5000,
           .chorusFreq = 0.8, .chorusDepth = 0.15, .env = kAGuitar2}),
    patch({.patchName = "A.Guitar 03", .envSet = 67, .wave = {WaveSinN, {1, 1, 6}},
           .modLevel = 60, .modTimes = 4, .modX = 1.0, .modY = 0.3, .hpfCutoff = 90,
           .lpfCutoff = 6000, .chorusFreq = 0.6, .chorusDepth = 0.2, .env = kAGuitar3}),
    patch({.patchName = "A.Guitar 04", .envSet = 68, .wave = {WaveSin, {2, 0.25}},
           .modLevel = 45, .modTimes = 5, .modX = 1.0, .modY = 0.0, .hpfCutoff = 70,
           .lpfCutoff = 4500, .chorusFreq = 1.2, .chorusDepth = 0.1, .env = kAGuitarPick}),
    patch({.patchName = "A.Guitar 05", .envSet = 69,
           .wave = {WaveRect2, {0.1, 0.5, 0.1, 0.3, 0.1, 0.5, 0.1}}, .modLevel = 35,
           .modTimes = 3, .modX = 2.0, .modY = 0.4, .hpfCutoff = 110, .lpfCutoff = 6500,
           .chorusFreq = 0.4, .chorusDepth = 0.2, .envSustain = -15, .env = kAGuitarPick}),

    patch({.patchName = "E.Guitar 01", .envSet = 70, .wave = {WaveSin, {1, 0.2}},
           .modLevel = 35, .modTimes = 3, .modX = 1.0, .modY = 0.0, .hpfCutoff = 80,
           .lpfCutoff = 5000, .chorusFreq = 1.0, .chorusDepth = 0.3, .env = kEGuitarClean}),
    patch({.patchName = "E.Guitar 02", .envSet = 71, .wave = kSquare, .modLevel = 55,
           .modTimes = 2, .modX = 1.0, .modY = 0.3, .hpfCutoff = 120, .lpfCutoff = 4000,
           .chorusFreq = 0.8, .chorusDepth = 0.1, .env = kEGuitarDrive}),
    patch({.patchName = "E.Guitar 03", .envSet = 72, .wave = kSaw, .modLevel = 30,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 100, .lpfCutoff = 3000,
           .chorusFreq = 0.5, .chorusDepth = 0.0, .env = kEGuitarMute}),
    patch({.patchName = "E.Guitar 04", .envSet = 73, .wave = {WaveSinN, {1, 1, 5}},
           .modLevel = 45, .modTimes = 4, .modX = 1.0, .modY = 0.0, .hpfCutoff = 90,
           .lpfCutoff = 5500, .chorusFreq = 2.0, .chorusDepth = 0.35, .env = kEGuitarClean}),
    patch({.patchName = "E.Guitar 05", .envSet = 74, .wave = {WaveSin, {3, 0.6}},
           .modLevel = 65, .modTimes = 3, .modX = 2.0, .modY = 0.5, .hpfCutoff = 150,
           .lpfCutoff = 4500, .chorusFreq = 0.6, .chorusDepth = 0.15, .env = kEGuitarDrive}),
    patch({.patchName = "E.Guitar 06", .envSet = 75, .wave = {WaveSinX, {1, 1.2}},
           .modLevel = 40, .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 130,
           .lpfCutoff = 3500, .chorusFreq = 0.3, .chorusDepth = 0.0, .env = kEGuitarMute}),
    patch({.patchName = "E.Guitar 07", .envSet = 76, .wave = {WaveRect, {0, 0.6, 0, 0, 0, 1.4, 0}},
           .modLevel = 70, .modTimes = 5, .modX = 1.0, .modY = 0.2, .hpfCutoff = 110,
           .lpfCutoff = 5000, .chorusFreq = 4.5, .chorusDepth = 0.2, .env = kEGuitarDrive}),

    // Bells: a cluster of upper partials over a silent fundamental stands in ratios such as
    // 4:5:6 to the lowest of them, which the ear hears as a clang. Whole cycles leave no seam
    // to soften; a window, or more than a touch of modulation, would bring the fundamental back.
    patch({.patchName = "Bell 01", .envSet = 77, .wave = {WaveSinN, {4, 1, 3}}, .modLevel = 6,
           .modTimes = 1, .modX = 1.0, .modY = 0.0, .hpfCutoff = 100, .lpfCutoff = 9000,
           .chorusFreq = 0.5, .chorusDepth = 0.2, .env = kBell1}),
    patch({.patchName = "Bell 02", .envSet = 78, .wave = {WaveSinN, {5, 1, 4}}, .modLevel = 5,
           .modTimes = 3, .modX = 1.0, .modY = 0.0, .hpfCutoff = 120, .lpfCutoff = 8000,
           .chorusFreq = 1.2, .chorusDepth = 0.15, .env = kBell2}),
    patch({.patchName = "Bell 03", .envSet = 79, .wave = {WaveSinN, {4, 3, 3}}, .modLevel = 2,
           .modTimes = 2, .modX = 1.5, .modY = 0.2, .hpfCutoff = 150, .lpfCutoff = 10000,
           .chorusFreq = 0.3, .chorusDepth = 0.3, .env = kBell3}),
    patch({.patchName = "Bell 04", .envSet = 80, .wave = {WaveSinN, {3, 2, 4}}, .modLevel = 6,
           .modTimes = 5, .modX = 1.0, .modY = 0.0, .hpfCutoff = 180, .lpfCutoff = 9500,
           .chorusFreq = 2.5, .chorusDepth = 0.1, .env = kBell4}),
    patch({.patchName = "Bell 05", .envSet = 81, .wave = {WaveSinN, {6, 1, 3}}, .modLevel = 5,
           .modTimes = 7, .modX = 1.0, .modY = 0.0, .hpfCutoff = 90, .lpfCutoff = 8500,
           .chorusFreq = 0.8, .chorusDepth = 0.25, .env = kBell5}),
    patch({.patchName = "Bell 06", .envSet = 82, .wave = {WaveSinN, {2, 3, 3}}, .modLevel = 4,
           .modTimes = 2, .modX = 1.0, .modY = 0.0, .hpfCutoff = 100, .lpfCutoff = 9000,
           .chorusFreq = 0.4, .chorusDepth = 0.2, .env = kBell6}),
    patch({.patchName = "Bell 07", .envSet = 83, .wave = {WaveSinN, {5, 2, 3}}, .modLevel = 3,
           .modTimes = 3, .modX = 2.5, .modY = 0.3, .hpfCutoff = 219, .lpfCutoff = 10000,
           .chorusFreq = 1.6, .chorusDepth = 0.2, .env = kBell7}),
    patch({.patchName = "Bell 08", .envSet = 84, .wave = {WaveSinN, {4, 2, 4}}, .modLevel = 6,
           .modTimes = 4, .modX = 1.0, .modY = 0.0, .hpfCutoff = 80, .lpfCutoff = 7000,
           .chorusFreq = 0.6, .chorusDepth = 0.4, .env = kBell8}),

    withPitch(patch({.patchName = "Drum 01", .envSet = 16,
                     .wave = {WaveSin, {0.2, 0.02, 0.72, 0, 20, 20, 5.72}}, .modLevel = 100,
                     .modTimes = 1, .modX = 10.0, .modY = 5.9, .hpfCutoff = 10,
                     .lpfCutoff = 10000, .chorusFreq = 7.46, .chorusDepth = 0.17,
                     .env = kDrum013}),
              100, 4, -100),
    patch({.patchName = "Scratch 01", .envSet = 86, .wave = {WaveSinX, {1, 2}}, .modLevel = 60,
           .modTimes = 5, .modX = 3.0, .modY = 1.5, .hpfCutoff = 200, .lpfCutoff = 6000,
           .chorusFreq = 12.0, .chorusDepth = 0.1, .env = kScratchBack}),
    patch({.patchName = "Scratch 02", .envSet = 87, .wave = kSaw, .modLevel = 80, .modTimes = 9,
           .modX = 2.0, .modY = 1.0, .hpfCutoff = 150, .lpfCutoff = 5000, .chorusFreq = 15.0,
           .chorusDepth = 0.15, .env = kScratchForth}),
    // Broken steps of an off-series sine under the deepest modulation read as noise.
    patch({.patchName = "Explosion", .envSet = 88, .wave = {WaveSinX, {7.3, 4}}, .window = 20,
           .modLevel = 100, .modTimes = 20, .modX = 10.0, .modY = 5.9, .hpfCutoff = 10,
           .lpfCutoff = 2500, .chorusFreq = 0.1, .chorusDepth = 0.8, .env = kExplosion}),
    patch({.patchName = "Beam", .envSet = 89, .wave = kSoftSquare, .modLevel = 70,
           .modTimes = 12, .modX = 1.0, .modY = 0.5, .hpfCutoff = 120, .lpfCutoff = 8000,
           .chorusFreq = 9.0, .chorusDepth = 0.4, .env = kBeam}),
    patch({.patchName = "Wah!", .envSet = 90, .wave = kSaw, .modLevel = 90, .modTimes = 4,
           .modX = 1.0, .modY = 0.3, .hpfCutoff = 60, .lpfCutoff = 6000, .chorusFreq = 2.0,
           .chorusDepth = 0.2, .env = kWah}),
    // 91..95 stay empty.
};
// clang-format on
