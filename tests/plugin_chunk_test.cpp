// The state chunk through the library's entry point: the identification header, the round trip,
// which records a load accepts, and a project restored by a host into a new instance sounding as
// it did when it was saved, whichever order the host sends chunk and program in; a hostile record
// confined on the way in, and what the bank and the knobs store kept as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "engine/patch_bounds.h"
#include "engine/synth_engine.h"
#include "plugin/vst2/qor_vst.h"
#include "tests/plugin_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::unique_ptr<HostedEffect> startedEffect() {
  auto fx = std::make_unique<HostedEffect>(pluginModule());
  if (fx->ok()) fx->start(kTestRate, kTestBlock);
  return fx;
}

Bytes chunkOf(HostedEffect& fx, intptr_t* answer = nullptr) {
  void* data = nullptr;
  const intptr_t size = fx.dispatch(effGetChunk, 0, 0, &data);
  if (answer != nullptr) *answer = size;
  if (data == nullptr || size <= 0) return {};
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  return Bytes(bytes, bytes + size);
}

intptr_t setChunk(HostedEffect& fx, Bytes& bytes, intptr_t size) {
  return fx.dispatch(effSetChunk, 0, size, bytes.data());
}

int32_t int32At(const Bytes& bytes, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

void putInt32(Bytes& bytes, size_t offset, int32_t v) {
  std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// A few notes held and released, both channels one after the other.
std::vector<float> phrase(HostedEffect& fx) {
  constexpr int32_t kHeld = 8 * kTestBlock;
  constexpr int32_t kReleased = 8 * kTestBlock;
  std::vector<float> left(size_t(kHeld + kReleased)), right(left.size());
  fx.sendMidi({{0, 0x90, 60, 100}, {200, 0x90, 64, 90}, {300, 0x90, 67, 60}});
  fx.renderStereo(left.data(), right.data(), kHeld, kTestBlock);
  fx.sendMidi({{0, 0x80, 60, 0}, {10, 0x80, 64, 0}, {20, 0x80, 67, 0}});
  fx.renderStereo(left.data() + kHeld, right.data() + kHeld, kReleased, kTestBlock);
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// The index of the first sample that differs, or -1; keeps a failure message short.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  const auto where = std::mismatch(a.begin(), a.end(), b.begin());
  return where.first == a.end() ? -1 : long(where.first - a.begin());
}

float peak(const std::vector<float>& samples) {
  float p = 0.0f;
  for (float s : samples)
    p = std::max(p, std::fabs(s));
  return p;
}

using ChunkTest = PluginTest;

TEST_F(ChunkTest, TheChunkIsTheCurrentPatchUnderItsHeader) {
  intptr_t answer = 0;
  const Bytes chunk = chunkOf(fx(), &answer);
  EXPECT_EQ(answer, 240);
  ASSERT_EQ(chunk.size(), 240u);
  EXPECT_EQ(int32At(chunk, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data()) + 4), "qor006(Kestrune)");
  EXPECT_EQ(chunk[4 + 16], 0);
  EXPECT_EQ(int32At(chunk, 36), 240);
  EXPECT_EQ(uint32_t(int32At(chunk, 40)), 0xFFFFFF0Fu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data()) + 44), "[*keep]");
  // The header is written into the current patch as well.
  const PatchRecord& patch = objectOf(record()).instrument().desk().engineState->patch;
  EXPECT_EQ(std::memcmp(&patch, chunk.data(), 240), 0);
}

TEST_F(ChunkTest, AChunkGivenBackChangesNothing) {
  fx().setProgram(85);
  // Pitch values edited by hand, away from what the pitch envelope seeds.
  for (auto [index, value] : {std::pair{20, 0.9f}, {21, 0.1f}, {22, 0.7f}, {5, 0.4f}})
    record()->setParameter(record(), index, value);
  Bytes chunk = chunkOf(fx());
  EXPECT_EQ(setChunk(fx(), chunk, 240), 240);
  EXPECT_EQ(chunkOf(fx()), chunk);

  // The very bytes the plug-in handed out, given straight back.
  void* data = nullptr;
  ASSERT_EQ(fx().dispatch(effGetChunk, 0, 0, &data), 240);
  EXPECT_EQ(fx().dispatch(effSetChunk, 0, 240, data), 240);
  EXPECT_EQ(chunkOf(fx()), chunk);
}

struct LoadCase {
  const char* name;
  intptr_t size;    // handed to setChunk
  int32_t zero;     // offset 0
  const char* tag;  // offset 4
  int32_t length;   // offset 36
  int32_t check;    // offset 40
  intptr_t answer;
};

constexpr int32_t kFull = 240;
const LoadCase kLoads[] = {
    {"a record as saved", kFull, 0, "qor006(Kestrune)", kFull, ~kFull, kFull},
    {"no bytes", 0, 0, "qor006(Kestrune)", kFull, ~kFull, 0},
    {"one byte short", kFull - 1, 0, "qor006(Kestrune)", kFull, ~kFull, 0},
    {"a byte more than the length field says", kFull + 1, 0, "qor006(Kestrune)", kFull, ~kFull, 0},
    {"short, with a length field to match", kFull - 1, 0, "qor006(Kestrune)", kFull - 1,
     ~(kFull - 1), 0},
    {"a negative size", -kFull, 0, "qor006(Kestrune)", -kFull, ~-kFull, 0},
    {"1 at offset 0", kFull, 1, "qor006(Kestrune)", kFull, ~kFull, 0},
    {"other first six characters", kFull, 0, "qor005(Kestrune)", kFull, ~kFull, 0},
    {"five of the six characters", kFull, 0, "qor00", kFull, ~kFull, 0},
    {"qor006 followed by other text", kFull, 0, "qor006 and then more", kFull, ~kFull, kFull},
    {"a complement that does not match", kFull, 0, "qor006(Kestrune)", kFull, 0, 0},
    {"300 bytes saying 300", 300, 0, "qor006(Kestrune)", 300, ~300, 300},
    {"300 bytes saying 300, complement of 240", 300, 0, "qor006(Kestrune)", 300, ~kFull, 0},
};

TEST_F(ChunkTest, LoadsAcceptOnlyARecordThatIdentifiesItself) {
  // The record to load: another sound than the target's, so that a load shows.
  auto source = startedEffect();
  ASSERT_TRUE(source->ok());
  source->setProgram(7);
  const Bytes saved = chunkOf(*source);
  ASSERT_EQ(saved.size(), 240u);

  for (const LoadCase& c : kLoads) {
    SCOPED_TRACE(c.name);
    auto target = startedEffect();
    ASSERT_TRUE(target->ok());
    const Bytes before = chunkOf(*target);
    const int32_t counter = objectOf(target->effect()).instrument().desk().updateCounter;

    Bytes bytes(size_t(std::max<intptr_t>(c.size, 300)), 0);
    std::copy(saved.begin(), saved.end(), bytes.begin());
    putInt32(bytes, 0, c.zero);
    std::fill_n(bytes.begin() + 4, 32, 0);
    std::memcpy(bytes.data() + 4, c.tag, std::strlen(c.tag));
    putInt32(bytes, 36, c.length);
    putInt32(bytes, 40, c.check);

    EXPECT_EQ(setChunk(*target, bytes, c.size), c.answer);
    const Bytes after = chunkOf(*target);
    const SynthEngine& engine = objectOf(target->effect()).instrument().desk();
    if (c.answer != 0) {
      EXPECT_TRUE(std::equal(saved.begin() + 44, saved.end(), after.begin() + 44));
      EXPECT_EQ(engine.updateCounter, counter + 1);
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(engine.updateCounter, counter);
    }
    EXPECT_EQ(engine.paramValues[5], target->effect()->getParameter(target->effect(), 5));
  }
}

TEST_F(ChunkTest, NoBytesBehindANonZeroSizeAreRefused) {
  const Bytes before = chunkOf(fx());
  for (intptr_t size : {intptr_t(240), intptr_t(0), intptr_t(1)}) {
    EXPECT_EQ(fx().dispatch(effSetChunk, 0, size, nullptr), 0) << size;
  }
  EXPECT_EQ(chunkOf(fx()), before);
}

TEST_F(ChunkTest, ALoadKeepsTheProgramNumberAndName) {
  auto source = startedEffect();
  ASSERT_TRUE(source->ok());
  source->setProgram(7);
  Bytes saved = chunkOf(*source);

  EXPECT_EQ(setChunk(fx(), saved, 240), 240);
  EXPECT_EQ(fx().programName(), "[*keep]");
  EXPECT_EQ(fx().dispatch(effGetProgram), 0);
  fx().setProgram(5);
  EXPECT_EQ(setChunk(fx(), saved, 240), 240);
  EXPECT_EQ(fx().programName(), "Lead 01");
  EXPECT_EQ(fx().dispatch(effGetProgram), 5);
}

// A host saves the chunk (and the program number) with its project and restores both into a new
// instance, in either order.
struct RestoreCase {
  const char* name;
  int32_t savedProgram;  // selected before the edits that the project keeps
  int32_t before;        // selected in the new instance before the chunk; -1 none
  int32_t after;         // selected after the chunk; -1 none
  bool keepsTheSound;
};

const RestoreCase kRestores[] = {
    {"the chunk alone", 7, -1, -1, true},
    {"program, then chunk", 7, 7, -1, true},
    {"program, chunk, the same program again", 7, 7, 7, true},
    {"chunk, then the saved program 0", 0, -1, 0, true},
    {"program 0, then chunk", 0, 0, -1, true},
    {"chunk, then another program", 7, -1, 5, false},
    {"chunk, then another program than the saved 0", 0, -1, 5, false},
};

TEST_F(ChunkTest, AProjectSavedByAHostRestoresTheSound) {
  std::vector<float> program5;
  {
    auto reference = startedEffect();
    ASSERT_TRUE(reference->ok());
    reference->setProgram(5);
    program5 = phrase(*reference);
  }
  for (const RestoreCase& c : kRestores) {
    SCOPED_TRACE(c.name);
    auto saved = startedEffect();
    ASSERT_TRUE(saved->ok());
    saved->setProgram(c.savedProgram);
    AEffect* e = saved->effect();
    // Edits across the rebuild groups, the envelope set before the pitch values it seeds.
    for (auto [index, value] : {std::pair{2, 0.4f},
                                {5, 0.6f},
                                {7, 0.3f},
                                {9, 0.2f},
                                {12, 0.5f},
                                {17, 0.3f},
                                {20, 0.8f},
                                {22, 0.3f},
                                {23, 0.6f},
                                {18, 0.7f}})
      e->setParameter(e, index, value);
    Bytes chunk = chunkOf(*saved);
    const std::vector<float> original = phrase(*saved);
    ASSERT_GT(peak(original), 1e-3f);

    auto restored = startedEffect();
    ASSERT_TRUE(restored->ok());
    if (c.before >= 0) restored->setProgram(c.before);
    ASSERT_EQ(setChunk(*restored, chunk, intptr_t(chunk.size())), 240);
    if (c.after >= 0) restored->setProgram(c.after);
    const std::vector<float> played = phrase(*restored);

    if (c.keepsTheSound) {
      EXPECT_EQ(firstDifference(played, original), -1);
    } else {
      EXPECT_NE(firstDifference(played, original), -1);
      EXPECT_EQ(firstDifference(played, program5), -1);
    }
  }
}

// A record as a host or a file may hold it: a real chunk's header over the given sound.
Bytes recordOf(const PatchRecord& sound, const Bytes& header) {
  Bytes bytes(sizeof sound);
  std::memcpy(bytes.data(), &sound, sizeof sound);
  std::copy_n(header.begin(), offsetof(PatchRecord, patchName), bytes.begin());
  return bytes;
}

// Loads bytes from an odd address of a buffer from malloc, then plays sixteen notes at full
// velocity with the channel panned to its loudest side and lets them go. Every sample must be
// finite and within the loudest the engine allows; answers the chunk read back.
Bytes loadAndPlay(HostedEffect& fx, const Bytes& bytes) {
  constexpr size_t kOdd = 3;
  unsigned char* held = static_cast<unsigned char*>(std::malloc(kOdd + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), held + kOdd);
  EXPECT_EQ(fx.dispatch(effSetChunk, 0, intptr_t(bytes.size()), held + kOdd), 240);
  std::free(held);

  std::vector<MidiMessage> chord = {{0, 0xB0, 10, 62}};
  for (uint8_t n = 0; n < 16; ++n)
    chord.push_back({0, 0x90, uint8_t(36 + 5 * n), 127});
  fx.sendMidi(chord);
  constexpr int32_t kHeld = 6 * kTestBlock, kReleased = 2 * kTestBlock;
  std::vector<float> left(size_t(kHeld + kReleased)), right(left.size());
  fx.renderStereo(left.data(), right.data(), kHeld, kTestBlock);
  for (MidiMessage& m : chord)
    m.status = m.status == 0x90 ? uint8_t(0x80) : m.status;
  fx.sendMidi(chord);
  fx.renderStereo(left.data() + kHeld, right.data() + kHeld, kReleased, kTestBlock);

  const float loudest = loudestSample(kTestRate);
  size_t outside = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    outside += !(std::fabs(left[i]) <= loudest) + !(std::fabs(right[i]) <= loudest);
  }
  EXPECT_EQ(outside, 0u) << "peak " << std::max(peak(left), peak(right));
  return chunkOf(fx);
}

// Every parameter's field within its held range, and a record that loads back as it stands.
void expectConfined(HostedEffect& fx, const Bytes& back) {
  PatchRecord patch;
  std::memcpy(&patch, back.data(), sizeof patch);
  for (int32_t i = 0; i < kParameterCount; ++i) {
    const float v = parameterFieldOf(patch, i);
    const FieldRange range = parameterHeldRange(i);
    EXPECT_TRUE(v >= range.lowest && v <= range.highest) << "parameter " << i << " holds " << v;
  }
  Bytes again = back;
  EXPECT_EQ(setChunk(fx, again, 240), 240);
  EXPECT_EQ(chunkOf(fx), back);
}

enum class Field { Float, Signed8, Unsigned8 };
struct HostileCase {
  const char* name;
  size_t offset;
  Field kind;
  float value;
  float stored;  // what the field holds once loaded
};

const float kNan = std::nanf("");
const float kInf = std::numeric_limits<float>::infinity();
const PatchRecord& kStart = kBuiltinBank[0];
#define KESTRUNE_AT(member) offsetof(PatchRecord, member)
const HostileCase kHostile[] = {
    {"chorus depth 50", KESTRUNE_AT(chorusDepth), Field::Float, 50.0f, 1.0f},
    {"chorus depth 30000", KESTRUNE_AT(chorusDepth), Field::Float, 30000.0f, 1.0f},
    {"chorus depth -1e30", KESTRUNE_AT(chorusDepth), Field::Float, -1e30f, 0.0f},
    {"chorus depth no number", KESTRUNE_AT(chorusDepth), Field::Float, kNan, kStart.chorusDepth},
    {"chorus rate -infinity", KESTRUNE_AT(chorusFreq), Field::Float, -kInf, 0.0f},
    {"high-pass 1e30 Hz", KESTRUNE_AT(hpfCutoff), Field::Float, 1e30f, 1500.0f},
    {"low-pass no number", KESTRUNE_AT(lpfCutoff), Field::Float, kNan, kStart.lpfCutoff},
    {"shape 1 at infinity", KESTRUNE_AT(wave.param), Field::Float, kInf, 20.0f},
    {"mix 1e30", KESTRUNE_AT(wave.mix), Field::Float, 1e30f, 1.0f},
    {"mix -infinity", KESTRUNE_AT(wave.mix), Field::Float, -kInf, -1.0f},
    {"mix no number", KESTRUNE_AT(wave.mix), Field::Float, kNan, 1.0f},
    {"gain 255", KESTRUNE_AT(gain), Field::Unsigned8, 255, 200},
    {"volume level 127", KESTRUNE_AT(volumeEnv.level) + 1, Field::Signed8, 127, 100},
    {"volume level -128", KESTRUNE_AT(volumeEnv.level) + 3, Field::Signed8, -128, -100},
    {"wave type 99", KESTRUNE_AT(wave.type), Field::Signed8, 99, 10},
    {"wave type -5", KESTRUNE_AT(wave.type), Field::Signed8, -5, 0},
    {"envelope set 120", KESTRUNE_AT(envSet), Field::Signed8, 120, 95},
    {"pitch start -128", KESTRUNE_AT(pitchStart), Field::Signed8, -128, -100},
    {"modulation level -128", KESTRUNE_AT(modLevel), Field::Signed8, -128, 0},
    {"a bell in the name", KESTRUNE_AT(patchName) + 2, Field::Signed8, 7, '?'},
    // What the engine handles in its whole range stays: pitch levels, times, key scaling.
    {"pitch level 127", KESTRUNE_AT(pitchEnv.level) + 2, Field::Signed8, 127, 127},
    {"key follow -128", KESTRUNE_AT(modEnv.keyFollow), Field::Signed8, -128, -128},
};
#undef KESTRUNE_AT

void put(Bytes& bytes, size_t offset, Field kind, float value) {
  if (kind == Field::Float) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
  } else {
    bytes[offset] = kind == Field::Signed8 ? uint8_t(int8_t(value)) : uint8_t(value);
  }
}

float fieldAt(const Bytes& bytes, size_t offset, Field kind) {
  if (kind == Field::Float) {
    float v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  }
  return kind == Field::Signed8 ? float(int8_t(bytes[offset])) : float(bytes[offset]);
}

TEST_F(ChunkTest, AHostileRecordLoadsConfinedAndPlaysWithinTheBound) {
  const Bytes start = chunkOf(fx());
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(c.name);
    auto target = startedEffect();
    Bytes bytes = start;
    put(bytes, c.offset, c.kind, c.value);
    const Bytes back = loadAndPlay(*target, bytes);
    EXPECT_EQ(fieldAt(back, c.offset, c.kind), c.stored);
    expectConfined(*target, back);
  }
}

// Every float field of the record at no number and at each infinity and far out, and every byte
// from the name on at its extremes (which makes floats of those too), one at a time.
TEST_F(ChunkTest, NoFieldValuePlaysBeyondTheBound) {
  const Bytes start = chunkOf(fx());
  auto target = startedEffect();
  const size_t floats[] = {offsetof(PatchRecord, modX),       offsetof(PatchRecord, modY),
                           offsetof(PatchRecord, hpfCutoff),  offsetof(PatchRecord, lpfCutoff),
                           offsetof(PatchRecord, chorusFreq), offsetof(PatchRecord, chorusDepth),
                           offsetof(PatchRecord, wave.mix)};
  std::vector<size_t> floatFields(std::begin(floats), std::end(floats));
  for (int k = 0; k < kWaveParamCount; ++k)
    floatFields.push_back(offsetof(PatchRecord, wave.param) + k * sizeof(float));
  for (size_t offset : floatFields) {
    for (float value : {kNan, kInf, -kInf, 3e38f, -3e38f}) {
      SCOPED_TRACE(testing::Message() << "float at " << offset << " = " << value);
      Bytes bytes = start;
      put(bytes, offset, Field::Float, value);
      const float stored = fieldAt(loadAndPlay(*target, bytes), offset, Field::Float);
      EXPECT_TRUE(std::isfinite(stored)) << stored;
    }
  }
  for (size_t offset = offsetof(PatchRecord, patchName); offset < 240; ++offset) {
    for (uint8_t value : {uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
      SCOPED_TRACE(testing::Message() << "byte " << offset << " = " << int(value));
      Bytes bytes = start;
      bytes[offset] = value;
      loadAndPlay(*target, bytes);
    }
  }
}

// What the bank and the knobs store is what loading keeps, to the bit.
TEST_F(ChunkTest, EveryProgramAndKnobSettingLoadsBackUnchanged) {
  const Bytes header = chunkOf(fx());
  for (int32_t p = 0; p < kProgramCount; ++p) {
    SCOPED_TRACE(p);
    Bytes bytes = recordOf(kBuiltinBank[p], header);
    EXPECT_EQ(setChunk(fx(), bytes, 240), 240);
    EXPECT_EQ(chunkOf(fx()), bytes);
  }
  for (int32_t p : {0, 7, 85}) {
    for (float x : {0.0f, 1.0f, 0.37f}) {
      SCOPED_TRACE(testing::Message() << "program " << p << ", every knob at " << x);
      fx().setProgram(p);
      for (int32_t i = 0; i < kParameterCount; ++i)
        record()->setParameter(record(), i, x);
      Bytes bytes = chunkOf(fx());
      EXPECT_EQ(setChunk(fx(), bytes, 240), 240);
      EXPECT_EQ(chunkOf(fx()), bytes);
    }
  }
}

}  // namespace
