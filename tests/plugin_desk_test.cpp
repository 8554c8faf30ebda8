// The instrument's two engines as a door drives them: the desk the editor and the host's other
// threads change, and the sound only the audio thread changes, following the desk at each block's
// start. Under a stress of editor drags, program changes, state loads and parameter changes
// beside an audio thread playing flat out, every block must be what the same changes, applied at
// the block boundaries where the ring says they landed, make of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "editor/qor_gui.h"
#include "engine/midi_channel.h"
#include "plugin/editor_link.h"
#include "plugin/instrument.h"
#include "tests/editor_fake_platform.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kFrames = 64;
constexpr int kChordKeys[] = {48, 55, 60, 64, 67};

// The instrument as a door holds it, with its editor open in the tests' window system.
class Rig {
 public:
  explicit Rig(bool withEditor, float rate = kRate) : instrument_({rate, kFrames}) {
    if (withEditor) editor_ = createLinkedEditor(instrument_);
    instrument_.open(nullptr);
    instrument_.resumeProcessing();
    if (editor_ != nullptr) editor_->open(&parent_);
  }
  ~Rig() {
    if (editor_ != nullptr) editor_->close();
    instrument_.release();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Instrument& instrument() { return instrument_; }
  qorGui& gui() { return dynamic_cast<qorGui&>(*editor_); }

  void holdChord() {
    for (const int key : kChordKeys)
      instrument_.queueMidi(0, kNoteOn, uint8_t(key), 100);
  }
  // A block of no frames: the sound takes the desk's changes and renders nothing.
  void follow() {
    float* outputs[] = {nullptr, nullptr};
    instrument_.beginBlock(outputs, 0);
    instrument_.endBlock();
  }
  // One block, and how many of the desk's changes the sound had applied at its start.
  uint64_t render(float* left, float* right) {
    float* outputs[] = {left, right};
    instrument_.beginBlock(outputs, kFrames);
    const uint64_t landed = instrument_.changeCounts().applied;
    instrument_.endBlock();
    return landed;
  }
  std::vector<float> renderBlocks(int count) {
    std::vector<float> out(size_t(count) * 2 * kFrames);
    for (int b = 0; b < count; ++b)
      render(&out[size_t(b) * 2 * kFrames], &out[size_t(b) * 2 * kFrames + kFrames]);
    return out;
  }

 private:
  Instrument instrument_;
  std::unique_ptr<HostedEditor> editor_;
  int parent_ = 0;
};

// One of the changer's calls, as it can be made again on another instrument, and how many of the
// desk's changes had been sent once it returned.
struct Call {
  enum Kind { Parameter, Program, State } kind;
  int32_t index;
  float value;
  PatchRecord record;
  uint64_t sentAfter;
};

void replay(Instrument& instrument, const Call& call) {
  switch (call.kind) {
    case Call::Parameter:
      instrument.changeParameter(call.index, call.value);
      break;
    case Call::Program:
      instrument.selectProgram(call.index);
      break;
    case Call::State:
      instrument.restoreState(&call.record, kPatchBytes);
      break;
  }
}

// A block's samples to the bit, in a word: the audio thread keeps one for each of the many
// blocks it plays.
uint64_t fingerprint(const float* samples, size_t count) {
  uint64_t hash = 14695981039346656037ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
  for (size_t k = 0; k < count * sizeof(float); ++k)
    hash = (hash ^ bytes[k]) * 1099511628211ull;
  return hash;
}

TEST(DeskTest, EveryBlockIsWhatTheChangesThatLandedBeforeItMake) {
  constexpr int kSteps = 2400;
  constexpr size_t kMostBlocks = size_t(1) << 21;
  // The ring holds 128 changes; the changer stays well inside it, so that none is applied as a
  // resync, which the replay below would not repeat.
  constexpr uint64_t kMostInFlight = 48;
  Rig rig(true);
  Instrument& instrument = rig.instrument();
  // A state saved from another program, to load again and again.
  instrument.selectProgram(42);
  const PatchRecord saved = *instrument.saveState();
  instrument.selectProgram(5);
  rig.holdChord();

  // The audio thread plays until the changer is through, keeping each block's fingerprint and
  // the changes that had landed at its start.
  std::vector<uint64_t> played(kMostBlocks), landed(kMostBlocks);
  std::atomic<bool> done{false};
  size_t blocks = 0;
  std::thread audio([&] {
    float block[2 * kFrames];
    for (; blocks < kMostBlocks && !done.load(); ++blocks) {
      landed[blocks] = rig.render(block, block + kFrames);
      played[blocks] = fingerprint(block, 2 * kFrames);
    }
  });

  // This thread is the editor's and the host's main thread at once.
  std::vector<Call> calls;
  const uint64_t sentBefore = instrument.changeCounts().sent;
  auto pace = [&] {
    for (;;) {
      const Instrument::ChangeCounts counts = instrument.changeCounts();
      if (counts.sent - counts.applied < kMostInFlight) return;
      std::this_thread::yield();
    }
  };
  auto logged = [&](Call::Kind kind, int32_t index, float value) {
    Call call{kind, index, value, {}, instrument.changeCounts().sent};
    if (kind == Call::State) call.record = saved;
    calls.push_back(call);
  };
  // The editor's own calls: a change each made is the value its control took.
  auto mouse = [&](WindowMessage message, int x, int y, int32_t param) {
    rig.gui().handleMouse(message, x, y);
    const uint64_t last = calls.empty() ? sentBefore : calls.back().sentAfter;
    if (instrument.changeCounts().sent != last)
      logged(Call::Parameter, param, instrument.desk().paramValues[param]);
  };
  for (int step = 0; step < kSteps; ++step) {
    pace();
    switch (step % 8) {
      case 0:
        instrument.selectProgram((step / 8 * 7) % kProgramCount);
        logged(Call::Program, (step / 8 * 7) % kProgramCount, 0.0f);
        break;
      case 1:
        instrument.restoreState(&saved, kPatchBytes);
        logged(Call::State, 0, 0.0f);
        break;
      case 2:
      case 3:
      case 4: {
        // A control dragged up and down (a button steps as it is pressed).
        const ControlNode& control = instrument.desk().engineState->paramControls[step % 24];
        const int x = control.x + control.width / 2;
        const int y = control.y + control.height / 2;
        mouse(MsgPress, x, y, control.param);
        for (const int dy : {-30, 20, -5}) {
          mouse(MsgMove, x, y + dy, control.param);
          pace();
        }
        mouse(MsgRelease, x, y, control.param);
        break;
      }
      default: {
        const int32_t index = (step * 5) % 24;
        const float value = float((step * 37) % 101) / 100.0f;
        instrument.changeParameter(index, value);
        logged(Call::Parameter, index, value);
        break;
      }
    }
  }
  done = true;
  audio.join();
  ASSERT_LT(blocks, kMostBlocks) << "the audio thread ran out of room";
  // Every call made one change, or none: the replay counts on it.
  for (size_t k = 0; k < calls.size(); ++k)
    ASSERT_LE(calls[k].sentAfter - (k > 0 ? calls[k - 1].sentAfter : sentBefore), 1u) << k;
  ASSERT_EQ(instrument.changeCounts().resyncs, 0u);

  // The same changes on an instrument of their own, each before the block it landed before.
  Rig again(false);
  again.instrument().selectProgram(42);
  again.instrument().saveState();
  again.instrument().selectProgram(5);
  again.holdChord();
  size_t next = 0;
  int differing = 0;
  float loudest = 0.0f;
  float block[2 * kFrames];
  for (size_t b = 0; b < blocks; ++b) {
    // A block before which more changes landed than the ring holds (the audio thread drained
    // them while the changer went on) has them taken in parts.
    for (int sent = 0; next < calls.size() && calls[next].sentAfter <= landed[b]; ++sent) {
      if (sent > 0 && sent % kMostInFlight == 0) again.follow();
      replay(again.instrument(), calls[next++]);
    }
    ASSERT_EQ(again.render(block, block + kFrames), landed[b]) << b;
    if (fingerprint(block, 2 * kFrames) != played[b]) ++differing;
    for (const float v : block)
      loudest = std::max(loudest, std::abs(v));
  }
  EXPECT_EQ(differing, 0) << "of " << blocks << " blocks";
  EXPECT_EQ(again.instrument().changeCounts().resyncs, 0u);
  EXPECT_GT(loudest, 1e-3f);
}

// A host's parameter change that finds the editor holding the desk's turn (a VST 2 host's
// automation on its audio thread) neither waits nor is lost; blocks go on meanwhile.
TEST(DeskTest, AChangeThatFindsTheTurnTakenIsMadeWhenTheTurnIsGivenBack) {
  Rig rig(true);
  Instrument& instrument = rig.instrument();
  rig.holdChord();
  const float before = instrument.parameterValue(5);
  float left[kFrames], right[kFrames];
  {
    // The editor looking at the desk, as it does to paint.
    EngineLook look(rig.gui().owner);
    instrument.changeParameter(5, 0.3f);
    EXPECT_EQ(instrument.parameterValue(5), before);
    EXPECT_EQ(instrument.currentProgram(), 0);
    rig.render(left, right);
    EXPECT_GT(*std::max_element(left, left + kFrames), 1e-3f);
    EXPECT_EQ(instrument.sound().parameterValue(5), before);
  }
  const float made = instrument.parameterValue(5);
  EXPECT_NEAR(made, 0.3f, 1e-6f);
  rig.render(left, right);
  EXPECT_EQ(instrument.sound().parameterValue(5), made);
}

// While no block runs the changes pile up; past the ring's room the sound takes the desk's whole
// state at the next block instead, and the ring carries changes again after that.
TEST(DeskTest, AFloodBeyondTheRingReachesTheSoundWhole) {
  Rig rig(false);
  Instrument& instrument = rig.instrument();
  instrument.suspendProcessing();
  instrument.selectProgram(42);
  const PatchRecord saved = *instrument.saveState();
  instrument.selectProgram(7);
  for (int k = 0; k < 300; ++k)
    instrument.changeParameter(k % 24, float(k % 17) / 16.0f);
  instrument.restoreState(&saved, kPatchBytes);
  instrument.changeParameter(5, 0.25f);
  instrument.resumeProcessing();
  float left[kFrames], right[kFrames];
  rig.render(left, right);
  Instrument::ChangeCounts counts = instrument.changeCounts();
  EXPECT_EQ(counts.resyncs, 1u);
  EXPECT_EQ(counts.applied, counts.sent);
  EXPECT_EQ(std::memcmp(&instrument.sound().engineState->patch,
                        &instrument.desk().engineState->patch, kPatchBytes),
            0);
  EXPECT_EQ(instrument.sound().currentProgram, 7);

  instrument.changeParameter(6, 0.5f);
  rig.render(left, right);
  counts = instrument.changeCounts();
  EXPECT_EQ(counts.resyncs, 1u);
  EXPECT_EQ(counts.applied, counts.sent);
  EXPECT_EQ(instrument.sound().parameterValue(6), 0.5f);
}

// A host that changes the rate while processing runs gets a sound built for it, swapped in at
// the next block, which then plays as an instrument started at that rate.
TEST(DeskTest, ARateChangedWhileProcessingRunsIsSwappedInAtTheNextBlock) {
  Rig changed(false);
  changed.instrument().selectProgram(7);
  changed.renderBlocks(3);
  changed.instrument().changeSampleRate(48000.0f);
  EXPECT_EQ(changed.instrument().sound().sampleRate, kRate);
  changed.holdChord();
  const std::vector<float> after = changed.renderBlocks(40);
  EXPECT_EQ(changed.instrument().sound().sampleRate, 48000.0f);

  Rig started(false, 48000.0f);
  started.instrument().selectProgram(7);
  started.holdChord();
  EXPECT_EQ(started.renderBlocks(40), after);
}

}  // namespace
