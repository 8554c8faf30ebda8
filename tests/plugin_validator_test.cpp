// The plug-in put through what plug-in validators check, through the library's entry point and the
// effect record only: the common sample rates and block sizes (blocks shorter and longer than
// announced too, and one instance prepared again for each), state saved and restored while audio
// runs, every parameter swept with faulty floats among the values, every program selected under
// sounding notes, the editor opened and closed while audio runs, sixteen instances on sixteen
// threads, a hundred instances opened and closed without keeping memory, and every program's
// release ending in exact silence. On Windows the editor's part is the Windows editor test's.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <latch>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/midi_channel.h"
#include "tests/plugin_fixture.h"
#if !defined(_WIN32)
#include "tests/xvfb_environment.h"
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_MEMORY__)
#define KESTRUNE_LIBC_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KESTRUNE_LIBC_HEAP 0
#endif
#endif
#ifndef KESTRUNE_LIBC_HEAP
#define KESTRUNE_LIBC_HEAP 1
#endif

namespace {

// What the record announces, needed before any instance exists to size the test matrices; checked
// against the record where the tests rely on it.
constexpr int32_t kPrograms = 96;
constexpr int32_t kParameters = 24;

constexpr uint8_t kBendCentreMsb = 64;
constexpr uint8_t kVelocity = 100;

constexpr float kAudible = 1e-3f;  // -60 dB of full scale
// A stretch of exact zeros this long means every voice and every effect tail has ended: the
// longest delay in the chain is a fraction of it.
constexpr float kSilentSeconds = 1.0f;
// How long after its note-off a release may sound, whatever the program.
constexpr float kReleaseBoundSeconds = 30.0f;
constexpr size_t kTextRoom = 256;

// ---- Rendering -------------------------------------------------------------------------------

struct TimedMidi {
  int32_t frame;  // from the start of the rendering
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};

struct Take {
  std::vector<float> left, right;
};

bool allFinite(const Take& take) {
  auto finite = [](float s) { return std::isfinite(s); };
  return std::all_of(take.left.begin(), take.left.end(), finite) &&
         std::all_of(take.right.begin(), take.right.end(), finite);
}

float peak(const Take& take, size_t from, size_t to) {
  float loudest = 0.0f;
  for (size_t i = from; i < to && i < take.left.size(); ++i)
    loudest = std::max({loudest, std::fabs(take.left[i]), std::fabs(take.right[i])});
  return loudest;
}

// The first frame where the takes differ, or -1; keeps a failure message short.
long firstDifference(const Take& a, const Take& b) {
  if (a.left.size() != b.left.size()) return 0;
  for (size_t i = 0; i < a.left.size(); ++i) {
    if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) return long(i);
  }
  return -1;
}

// Renders frames frames in blocks whose lengths cycle through lengths, each block's messages sent
// just before it as a host sends them, their offsets counted from the block's start. A block of
// no frames gets no messages.
Take play(HostedEffect& fx, const std::vector<TimedMidi>& midi, int32_t frames,
          const std::vector<int32_t>& lengths) {
  Take take{std::vector<float>(size_t(frames)), std::vector<float>(size_t(frames))};
  std::vector<MidiMessage> block;
  size_t next = 0;
  int32_t pos = 0;
  for (size_t b = 0; pos < frames; ++b) {
    const int32_t length = std::min(lengths[b % lengths.size()], frames - pos);
    block.clear();
    while (length > 0 && next < midi.size() && midi[next].frame < pos + length) {
      const TimedMidi& m = midi[next++];
      block.push_back({m.frame - pos, m.status, m.data1, m.data2});
    }
    if (!block.empty()) fx.sendMidi(block);
    float* outputs[2] = {take.left.data() + pos, take.right.data() + pos};
    fx.process(outputs, length);
    pos += length;
  }
  return take;
}

std::unique_ptr<HostedEffect> started(float rate, int32_t block) {
  auto fx = std::make_unique<HostedEffect>(pluginModule());
  EXPECT_TRUE(fx->ok()) << fx->error();
  fx->start(rate, block);
  return fx;
}

Take playFresh(float rate, int32_t announced, int32_t program, const std::vector<TimedMidi>& midi,
               int32_t frames, const std::vector<int32_t>& lengths) {
  auto fx = started(rate, announced);
  fx->setProgram(program);
  return play(*fx, midi, frames, lengths);
}

// A short phrase, in seconds: a chord struck in three steps with a fourth note on top, a bend up
// and back, the volume down, one note let go early, the rest together at kSoundingTo, and the
// volume back up for whatever plays next.
struct PhraseEvent {
  float second;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
};
const PhraseEvent kPhrase[] = {
    {0.0f, kNoteOn, 60, 100},
    {0.02f, kNoteOn, 64, 90},
    {0.045f, kNoteOn, 67, 110},
    {0.07f, kNoteOn, 72, 127},
    {0.08f, kPitchBend, 0, 80},
    {0.1f, kNoteOff, 64, 0},
    {0.11f, kControlChange, kCcVolume, 90},
    {0.12f, kPitchBend, 0, kBendCentreMsb},
    {0.16f, kNoteOff, 60, 0},
    {0.16f, kNoteOff, 67, 64},
    {0.16f, kNoteOff, 72, 0},
    {0.2f, kControlChange, kCcVolume, 127},
};
constexpr float kPhraseSeconds = 0.25f;
// Every stretch of kWindowSeconds between these two sounds while the notes are held.
constexpr float kSoundingFrom = 0.01f;
constexpr float kSoundingTo = 0.16f;
constexpr float kWindowSeconds = 0.01f;

int32_t framesOf(float seconds, float rate) {
  return int32_t(seconds * rate);
}

// The phrase at a rate, played repeats times back to back.
std::vector<TimedMidi> phraseAt(float rate, int repeats = 1) {
  std::vector<TimedMidi> midi;
  for (int r = 0; r < repeats; ++r) {
    for (const PhraseEvent& e : kPhrase) {
      midi.push_back({framesOf(float(r) * kPhraseSeconds, rate) + framesOf(e.second, rate),
                      e.status, e.data1, e.data2});
    }
  }
  return midi;
}

// Where a take of the phrase falls silent while its notes are held: the first frame of a
// kWindowSeconds stretch below kAudible, or -1.
long firstSilentWindow(const Take& take, float rate) {
  const size_t window = size_t(framesOf(kWindowSeconds, rate));
  for (size_t from = size_t(framesOf(kSoundingFrom, rate));
       from + window <= size_t(framesOf(kSoundingTo, rate)); from += window) {
    if (!(peak(take, from, from + window) > kAudible)) return long(from);
  }
  return -1;
}

// Renders one block at a time and keeps what the validators ask of the output over all of them.
class Monitor {
 public:
  explicit Monitor(int32_t frames = kTestBlock)
      : left_(size_t(frames)), right_(size_t(frames)), frames_(frames) {}

  void render(HostedEffect& fx, const std::vector<MidiMessage>& midi = {}) {
    if (!midi.empty()) fx.sendMidi(midi);
    float* outputs[2] = {left_.data(), right_.data()};
    fx.process(outputs, frames_);
    lastPeak_ = 0.0f;
    for (size_t i = 0; i < left_.size(); ++i) {
      finite_ = finite_ && std::isfinite(left_[i]) && std::isfinite(right_[i]);
      lastPeak_ = std::max({lastPeak_, std::fabs(left_[i]), std::fabs(right_[i])});
    }
    loudest_ = std::max(loudest_, lastPeak_);
    silent_ = std::all_of(left_.begin(), left_.end(), [](float s) { return s == 0.0f; }) &&
              std::all_of(right_.begin(), right_.end(), [](float s) { return s == 0.0f; });
  }

  int32_t frames() const { return frames_; }
  bool finite() const { return finite_; }
  float loudest() const { return loudest_; }
  float lastPeak() const { return lastPeak_; }
  bool lastBlockSilent() const { return silent_; }  // every sample exactly 0
  void resetLoudest() { loudest_ = 0.0f; }

 private:
  std::vector<float> left_, right_;
  int32_t frames_;
  bool finite_ = true;
  bool silent_ = true;
  float loudest_ = 0.0f;
  float lastPeak_ = 0.0f;
};

// Keeps notes coming: every kRetriggerBlocks blocks the last note goes up and the next one down,
// walking two octaves.
constexpr int kRetriggerBlocks = 4;
constexpr int kLowestKey = 48;
constexpr int kKeySpan = 24;

uint8_t keyAt(int block) {
  return uint8_t(kLowestKey + (block / kRetriggerBlocks) % kKeySpan);
}

std::vector<MidiMessage> retrigger(int block) {
  if (block % kRetriggerBlocks != 0) return {};
  return {{0, kNoteOff, keyAt(block - kRetriggerBlocks), 0}, {0, kNoteOn, keyAt(block), kVelocity}};
}

// Renders blocks until a whole kSilentSeconds of them are exact zeros; answers the frames rendered
// before that stretch began, or -1 when it has not begun within limit frames.
long framesUntilSilent(HostedEffect& fx, Monitor& audio, float rate, long limit) {
  const long stretch = long(rate * kSilentSeconds);
  long rendered = 0;
  long silentSince = 0;
  while (silentSince <= limit) {
    audio.render(fx);
    rendered += audio.frames();
    if (!audio.lastBlockSilent()) {
      silentSince = rendered;
    } else if (rendered - silentSince >= stretch) {
      return silentSince;
    }
  }
  return -1;
}

std::vector<unsigned char> chunkOf(HostedEffect& fx) {
  void* data = nullptr;
  const intptr_t size = fx.dispatch(effGetChunk, 0, 0, &data);
  if (data == nullptr || size <= 0) return {};
  const auto* bytes = static_cast<const unsigned char*>(data);
  return {bytes, bytes + size};
}

template <typename Base = ::testing::Test>
class Validator : public Base {
 protected:
  void SetUp() override { ASSERT_TRUE(pluginModule().ok()) << pluginModule().error(); }
};
using ValidatorTest = Validator<>;

// ---- Sample rates and block sizes ------------------------------------------------------------

const float kRates[] = {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
const int32_t kBlocks[] = {1, 7, 64, 512, 1024, 4096, 8192};

// Block lengths up to the announced one, zero-length calls among them.
std::vector<int32_t> shorterThan(int32_t announced) {
  return {announced / 2, 1, 0, announced - 1, announced / 3, announced};
}

class RateBlockTest : public Validator<::testing::TestWithParam<std::tuple<float, int32_t>>> {};

// The sound does not depend on how the host cuts its blocks: announced, shorter or (beyond what
// the interface allows, as some hosts do) longer, the phrase renders sample for sample as with the
// usual 512-frame blocks, finite and sounding while its notes are held.
TEST_P(RateBlockTest, APhrasePlaysAlikeInEveryBlockShape) {
  const auto [rate, block] = GetParam();
  const int32_t frames = framesOf(kPhraseSeconds, rate);
  const std::vector<TimedMidi> midi = phraseAt(rate);

  const Take reference = playFresh(rate, kTestBlock, 0, midi, frames, {kTestBlock});
  ASSERT_TRUE(allFinite(reference));
  EXPECT_EQ(firstSilentWindow(reference, rate), -1);

  struct Shape {
    const char* name;
    std::vector<int32_t> lengths;
  };
  const Shape shapes[] = {{"announced", {block}},
                          {"shorter", shorterThan(block)},
                          {"longer", {2 * block + 3, block + 1}}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const Take take = playFresh(rate, block, 0, midi, frames, shape.lengths);
    EXPECT_TRUE(allFinite(take));
    EXPECT_EQ(firstDifference(take, reference), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, RateBlockTest,
                         ::testing::Combine(::testing::ValuesIn(kRates),
                                            ::testing::ValuesIn(kBlocks)),
                         [](const ::testing::TestParamInfo<RateBlockTest::ParamType>& info) {
                           return "Rate" + std::to_string(int(std::get<0>(info.param))) + "Block" +
                                  std::to_string(std::get<1>(info.param));
                         });

// One instance prepared again for every rate and block size in turn, as a host does when its audio
// settings change (suspend, the new rate and block size, resume), with a note held across every
// change: the phrase after each plays finite and sounding.
TEST_F(ValidatorTest, OneEffectPreparedAgainForEveryRateAndBlockSize) {
  auto fx = started(kTestRate, kTestBlock);
  fx->sendMidi({{0, kNoteOn, 48, kVelocity}});
  for (float rate : kRates) {
    for (int32_t block : kBlocks) {
      SCOPED_TRACE(::testing::Message() << "rate " << rate << " block " << block);
      fx->suspend();
      fx->setHostTiming(rate, block);
      fx->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
      fx->dispatch(effSetBlockSize, 0, block);
      fx->resume();
      const Take take = play(*fx, phraseAt(rate), framesOf(kPhraseSeconds, rate), {block});
      EXPECT_TRUE(allFinite(take));
      EXPECT_EQ(firstSilentWindow(take, rate), -1);
    }
  }
}

// Hosts that change the rate and block size without suspending, from another thread while the
// audio thread plays: the audio stays finite, nothing is read from buffers being replaced (which
// the sanitizer build would report), and once the settings rest the notes sound again.
TEST_F(ValidatorTest, RateAndBlockSizeChangedFromAnotherThreadWhileAudioRuns) {
  constexpr int kSettledBlocks = 4 * kRetriggerBlocks;
  constexpr int kRounds = 3;
  auto fx = started(kTestRate, kTestBlock);
  std::atomic<bool> changing{true};
  Monitor audio;
  std::thread host([&] {
    int b = 0;
    while (changing.load())
      audio.render(*fx, retrigger(b++));
    for (int settled = 0; settled < kSettledBlocks; ++settled)
      audio.render(*fx, retrigger(b++));
  });
  for (int round = 0; round < kRounds; ++round) {
    for (float rate : kRates) {
      for (int32_t block : kBlocks) {
        fx->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        fx->dispatch(effSetBlockSize, 0, block);
      }
    }
  }
  changing = false;
  host.join();
  EXPECT_TRUE(audio.finite());
  EXPECT_GT(audio.loudest(), kAudible);
}

// ---- State while audio runs ------------------------------------------------------------------

// The host saves and restores the state on its own thread while its audio thread plays: every
// chunk read back is the one just loaded, whole, and the audio stays finite.
TEST_F(ValidatorTest, StateSavedAndRestoredWhileAudioRuns) {
  constexpr int kRounds = 2000;
  constexpr int kLeastBlocks = 200;
  auto fx = started(kTestRate, kTestBlock);
  std::vector<std::vector<unsigned char>> chunks;
  for (int32_t program : {5, 17, 42, 77}) {
    fx->setProgram(program);
    chunks.push_back(chunkOf(*fx));
    ASSERT_FALSE(chunks.back().empty());
  }
  fx->setProgram(0);

  std::atomic<bool> saving{true};
  Monitor audio;
  std::thread host([&] {
    for (int b = 0; saving.load() || b < kLeastBlocks; ++b)
      audio.render(*fx, retrigger(b));
  });
  int refused = 0;
  int torn = 0;
  for (int i = 0; i < kRounds; ++i) {
    std::vector<unsigned char>& chunk = chunks[size_t(i) % chunks.size()];
    const intptr_t size = intptr_t(chunk.size());
    if (fx->dispatch(effSetChunk, 0, size, chunk.data()) != size) ++refused;
    if (chunkOf(*fx) != chunk) ++torn;
  }
  saving = false;
  host.join();

  EXPECT_EQ(refused, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(audio.finite());
  EXPECT_GT(audio.loudest(), kAudible);
}

// ---- Parameters ------------------------------------------------------------------------------

class ParameterSweepTest : public Validator<::testing::TestWithParam<int32_t>> {};

// Each parameter swept across its range and then sent what faulty hosts send, while notes come
// and go: the audio stays finite, the values read back are numbers, the notes end, and once the
// parameter is set back the instance plays and holds exactly the state of one that was only sent
// the sweep's last value and then that one. (Sent nothing but the value it reads back, an instance
// keeps its field as it was, which no write need store exactly.)
TEST_P(ParameterSweepTest, SweptWithFaultyValuesWhileNotesPlayAndLeavesNoTrace) {
  constexpr int kSteps = 16;
  constexpr int kBlocksPerValue = 2;
  // A value read back lies within one step of the one sent; the wave type has the fewest.
  constexpr float kCoarsestStep = 0.1f;
  const int32_t index = GetParam();
  auto fx = started(kTestRate, kTestBlock);
  AEffect* effect = fx->effect();
  ASSERT_EQ(effect->numParams, kParameters);
  const float original = effect->getParameter(effect, index);

  std::vector<float> values;
  for (int k = 0; k <= kSteps; ++k)
    values.push_back(float(k) / float(kSteps));
  for (float faulty :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), -1.0f, 2.0f})
    values.push_back(faulty);

  Monitor audio;
  int b = 0;
  for (float value : values) {
    effect->setParameter(effect, index, value);
    // Hosts show the value they sent next to the control.
    char text[kTextRoom] = {};
    const float readBack = effect->getParameter(effect, index);
    fx->dispatch(effGetParamDisplay, index, 0, text);
    EXPECT_TRUE(std::isfinite(readBack)) << value;
    if (value >= 0.0f && value <= 1.0f) {
      EXPECT_GE(readBack, 0.0f) << value;
      EXPECT_LE(readBack, 1.0f) << value;
      EXPECT_NEAR(readBack, value, kCoarsestStep) << value;
    }
    for (int k = 0; k < kBlocksPerValue; ++k, ++b)
      audio.render(*fx, retrigger(b));
  }
  EXPECT_TRUE(audio.finite());

  effect->setParameter(effect, index, original);
  audio.render(*fx, {{0, kNoteOff, keyAt(b - 1), 0}});
  const long limit = long(kTestRate * kReleaseBoundSeconds);
  EXPECT_GE(framesUntilSilent(*fx, audio, kTestRate, limit), 0) << "a note never ended";

  audio.resetLoudest();
  audio.render(*fx, {{0, kNoteOn, 60, kVelocity}, {0, kNoteOn, 67, kVelocity}});
  for (int k = 0; k < kRetriggerBlocks; ++k)
    audio.render(*fx);
  EXPECT_GT(audio.loudest(), kAudible);
  EXPECT_TRUE(audio.finite());

  auto fresh = started(kTestRate, kTestBlock);
  fresh->effect()->setParameter(fresh->effect(), index, values.back());
  fresh->effect()->setParameter(fresh->effect(), index, original);
  EXPECT_EQ(chunkOf(*fx), chunkOf(*fresh));
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, ParameterSweepTest, ::testing::Range(0, kParameters));

// ---- Programs --------------------------------------------------------------------------------

bool isNamed(HostedEffect& fx, int32_t program) {
  return !fx.programNameIndexed(program).empty();
}

// Every program selected in turn between blocks, as a host's automation does, while a chord is
// held and a fresh note starts under each: the number and name follow, the audio stays finite,
// and every named program sounds.
TEST_F(ValidatorTest, EveryProgramSelectedWhileNotesSound) {
  constexpr int kBlocksPerProgram = 4;
  auto fx = started(kTestRate, kTestBlock);
  ASSERT_EQ(fx->effect()->numPrograms, kPrograms);
  Monitor audio;
  audio.render(*fx, {{0, kNoteOn, 55, kVelocity}, {0, kNoteOn, 62, kVelocity}});
  for (int32_t program = 0; program < kPrograms; ++program) {
    fx->setProgram(program);
    EXPECT_EQ(fx->dispatch(effGetProgram), program);
    EXPECT_EQ(fx->programName(), fx->programNameIndexed(program));
    audio.resetLoudest();
    for (int k = 0; k < kBlocksPerProgram; ++k)
      audio.render(*fx, retrigger(program * kBlocksPerProgram + k));
    if (isNamed(*fx, program)) {
      EXPECT_GT(audio.loudest(), kAudible) << fx->programName();
    }
  }
  EXPECT_TRUE(audio.finite());
}

// The same walk, there and back, from another thread while the audio thread plays.
TEST_F(ValidatorTest, EveryProgramSelectedFromAnotherThreadWhileAudioRuns) {
  constexpr int kLeastBlocks = 200;
  auto fx = started(kTestRate, kTestBlock);
  std::atomic<bool> selecting{true};
  Monitor audio;
  std::thread host([&] {
    for (int b = 0; selecting.load() || b < kLeastBlocks; ++b)
      audio.render(*fx, retrigger(b));
  });
  int lost = 0;
  for (int step = 0; step < 2 * kPrograms; ++step) {
    const int32_t program = step < kPrograms ? step : 2 * kPrograms - 1 - step;
    fx->setProgram(program);
    if (fx->dispatch(effGetProgram) != program ||
        fx->programName() != fx->programNameIndexed(program))
      ++lost;
  }
  selecting = false;
  host.join();
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(fx->dispatch(effGetProgram), 0);
  EXPECT_TRUE(audio.finite());
  EXPECT_GT(audio.loudest(), kAudible);
}

// ---- The editor ------------------------------------------------------------------------------
#if !defined(_WIN32)

class ValidatorEditorTest : public ValidatorTest {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X_SERVER();
    ValidatorTest::SetUp();
  }
};

unsigned childWindows(Window parent) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(testDisplay(), parent, &root, &up, &children, &count)) count = 0;
  if (children != nullptr) XFree(children);
  return count;
}

// The editor opened into a host window and closed again, over and over, with effEditIdle pumped
// and the host's automation and program changes reaching it, while the audio thread plays.
TEST_F(ValidatorEditorTest, OpenedAndClosedRepeatedlyWhileAudioRuns) {
  constexpr int kCycles = 20;
  constexpr int kIdleRounds = 10;
  constexpr int kLeastBlocks = 200;
  auto fx = started(kTestRate, kTestBlock);
  AEffect* effect = fx->effect();
  ERect* rect = nullptr;
  ASSERT_EQ(fx->dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  const Window parent = createParentWindow(rect->right - rect->left, rect->bottom - rect->top);

  std::atomic<bool> editing{true};
  Monitor audio;
  std::thread host([&] {
    for (int b = 0; editing.load() || b < kLeastBlocks; ++b)
      audio.render(*fx, retrigger(b));
  });
  int refused = 0;
  int unparented = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    if (fx->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(parent))) != 1) ++refused;
    if (childWindows(parent) != 1) ++unparented;
    for (int round = 0; round < kIdleRounds; ++round) {
      XSync(testDisplay(), False);
      fx->dispatch(effEditIdle);
      if (round == kIdleRounds / 2) {
        effect->setParameter(effect, cycle % kParameters, float(cycle % 5) * 0.25f);
        fx->setProgram(cycle % kPrograms);
      }
    }
    fx->dispatch(effEditClose);
    if (childWindows(parent) != 0) ++unparented;
    fx->dispatch(effEditIdle);  // a host may idle a closed editor
  }
  editing = false;
  host.join();
  destroyParentWindow(parent);

  EXPECT_EQ(refused, 0);
  EXPECT_EQ(unparented, 0);
  EXPECT_TRUE(audio.finite());
  EXPECT_GT(audio.loudest(), kAudible);
}
#endif

// ---- Instances -------------------------------------------------------------------------------

// Sixteen instances made and played at once, each on its own thread, in four different setups:
// each renders exactly what an instance of its setup renders alone.
TEST_F(ValidatorTest, SixteenInstancesOnTheirOwnThreadsShareNothing) {
  constexpr int kInstances = 16;
  constexpr int kRepeats = 8;
  struct Setup {
    float rate;
    int32_t block;
    int32_t program;
  };
  const Setup kSetups[] = {
      {44100.0f, 512, 0}, {48000.0f, 256, 17}, {96000.0f, 64, 42}, {22050.0f, 1024, 77}};
  constexpr int kSetupCount = int(std::size(kSetups));
  auto render = [&](const Setup& s) {
    return playFresh(s.rate, s.block, s.program, phraseAt(s.rate, kRepeats),
                     framesOf(kRepeats * kPhraseSeconds, s.rate), {s.block});
  };

  std::vector<Take> alone;
  for (const Setup& s : kSetups)
    alone.push_back(render(s));
  std::vector<Take> together(kInstances);
  std::latch go(kInstances);
  std::vector<std::thread> threads;
  for (int i = 0; i < kInstances; ++i) {
    threads.emplace_back([&, i] {
      go.arrive_and_wait();
      together[size_t(i)] = render(kSetups[i % kSetupCount]);
    });
  }
  for (std::thread& t : threads)
    t.join();

  for (int i = 0; i < kInstances; ++i) {
    const Take& expected = alone[size_t(i % kSetupCount)];
    EXPECT_TRUE(allFinite(together[size_t(i)])) << "instance " << i;
    EXPECT_GT(peak(expected, 0, expected.left.size()), kAudible) << "setup " << i % kSetupCount;
    EXPECT_EQ(firstDifference(together[size_t(i)], expected), -1) << "instance " << i;
  }
}

// ---- Lifetime --------------------------------------------------------------------------------

// Heap bytes in use, whether from the arenas or mapped for large blocks; on Windows the blocks of
// the C library's heap that its walk reports (under Wine, not those mapped on their own).
size_t heapInUse() {
#if defined(_WIN32)
  size_t used = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// One instance's life as a host lives it: made, started, a program, a note, the state saved and
// given back, then closed.
void openPlayAndClose(int cycle) {
  constexpr int kBlocksPlayed = 4;
  auto fx = started(kTestRate, kTestBlock);
  fx->setProgram(cycle % kPrograms);
  Monitor audio;
  audio.render(*fx, {{0, kNoteOn, 60, kVelocity}});
  for (int b = 1; b < kBlocksPlayed; ++b)
    audio.render(*fx);
  std::vector<unsigned char> chunk = chunkOf(*fx);
  fx->dispatch(effSetChunk, 0, intptr_t(chunk.size()), chunk.data());
  EXPECT_TRUE(audio.finite());
}

// Runs f on a thread of its own. Blocks the thread's allocator cache still holds when it ends go
// back to the heap, so that the bytes in use before and after compare like for like.
template <typename F>
void onItsOwnThread(F f) {
  std::thread(f).join();
}

// A hundred instances opened and closed. The leak checker of the sanitizer build sees anything kept
// at exit; with the C library's heap, the bytes in use also come back to where they were after a
// warm-up, so that memory kept for the process (and released only at exit) shows as well.
TEST_F(ValidatorTest, AHundredEffectsOpenedAndClosedKeepNoMemory) {
  constexpr int kWarmUp = 5;
  constexpr int kCycles = 100;
  onItsOwnThread([] {
    for (int cycle = 0; cycle < kWarmUp; ++cycle)
      openPlayAndClose(cycle);
  });
  const size_t before = heapInUse();
  onItsOwnThread([] {
    for (int cycle = 0; cycle < kCycles; ++cycle)
      openPlayAndClose(cycle);
  });
  const size_t after = heapInUse();
  if (KESTRUNE_LIBC_HEAP) {
    EXPECT_LE(after, before) << "kept " << after - before << " bytes";
  }
}

// ---- Releases --------------------------------------------------------------------------------

class ReleaseTest : public Validator<::testing::TestWithParam<int32_t>> {};

// A note held for a second and let go: the output becomes exactly silent (whole blocks of 0.0f)
// within kReleaseBoundSeconds, and stays so for kSilentSeconds. The time it took is recorded as
// the test's silentAfterMs property.
TEST_P(ReleaseTest, AHeldNoteEndsInExactSilence) {
  constexpr uint8_t kKey = 60;
  constexpr float kHeldSeconds = 1.0f;
  const int32_t program = GetParam();
  auto fx = started(kTestRate, kTestBlock);
  fx->setProgram(program);
  Monitor audio;
  audio.render(*fx, {{0, kNoteOn, kKey, kVelocity}});
  for (long held = audio.frames(); held < long(kHeldSeconds * kTestRate); held += audio.frames())
    audio.render(*fx);
  if (isNamed(*fx, program)) {
    EXPECT_GT(audio.loudest(), kAudible) << fx->programName();
  }

  audio.render(*fx, {{0, kNoteOff, kKey, 0}});
  const long limit = long(kReleaseBoundSeconds * kTestRate);
  const long frames = framesUntilSilent(*fx, audio, kTestRate, limit - audio.frames());
  EXPECT_TRUE(audio.finite());
  ASSERT_GE(frames, 0) << fx->programName() << " still sounds " << kReleaseBoundSeconds
                       << " s after its note-off (last block peak " << audio.lastPeak() << ")";
  const long afterNoteOff = frames + audio.frames();
  RecordProperty("silentAfterMs", int(double(afterNoteOff) * 1000.0 / double(kTestRate)));
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ReleaseTest, ::testing::Range(0, kPrograms));

}  // namespace
