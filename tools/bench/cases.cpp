// The cases' notes. The held stack and the chords stay the same from plug-in to plug-in, so that
// each peer hears exactly what Kestrune hears.
#include "tools/bench/cases.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

#include "engine/midi_channel.h"

namespace {

constexpr int kHeldCounts[] = {1, 8, 16};
constexpr int32_t kBlockSizes[] = {64, 512, 2048};
// Minor thirds up from the lowest key: sixteen of them stay inside the keyboard and apart.
constexpr uint8_t kLowestHeldKey = 36;
constexpr int kHeldSpacing = 3;
constexpr double kSecondsPerMinute = 60.0;

// One bar of four chords of four to six notes, one chord a beat.
constexpr int kLongestChord = 6;
struct Chord {
  int size;
  uint8_t keys[kLongestChord];
};
constexpr Chord kBar[] = {
    {4, {48, 52, 55, 59}},
    {5, {45, 48, 52, 55, 59}},
    {6, {41, 48, 52, 55, 57, 60}},
    {5, {43, 53, 57, 59, 64}},
};
constexpr int kChordsPerBar = int(std::size(kBar));

void addChord(std::vector<TimedMessage>& messages, int64_t frame, const Chord& chord,
              uint8_t status, uint8_t velocity) {
  for (int k = 0; k < chord.size; ++k)
    messages.push_back({frame, {0, status, chord.keys[k], velocity}});
}

}  // namespace

std::vector<BenchCase> allCases() {
  std::vector<BenchCase> cases;
  for (const int32_t block : kBlockSizes) {
    for (const int notes : kHeldCounts) {
      const std::string group = "held" + std::to_string(notes);
      cases.push_back({group + "@" + std::to_string(block), group, CaseKind::Held, notes, block});
    }
    cases.push_back({"chords@" + std::to_string(block), "chords", CaseKind::Chords, 0, block});
  }
  return cases;
}

bool selectCases(const std::string& list, std::vector<BenchCase>& selected, std::string& error) {
  const std::vector<BenchCase> cases = allCases();
  std::vector<bool> chosen(cases.size(), false);
  std::stringstream entries(list);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    if (entry.empty()) continue;
    bool known = false;
    for (size_t i = 0; i < cases.size(); ++i) {
      const BenchCase& c = cases[i];
      if (entry == c.name || entry == c.group || entry == "@" + std::to_string(c.blockSize)) {
        chosen[i] = true;
        known = true;
      }
    }
    if (!known) {
      error = "--case: no case is called '" + entry +
              "' (cases: held1, held8, held16, chords, each @64, @512 or @2048)";
      return false;
    }
  }
  selected.clear();
  for (size_t i = 0; i < cases.size(); ++i) {
    if (chosen[i]) selected.push_back(cases[i]);
  }
  if (selected.empty()) {
    error = "--case: the list names no case";
    return false;
  }
  return true;
}

std::vector<TimedMessage> caseMessages(const BenchCase& benchCase, double sampleRate,
                                       int64_t frames) {
  std::vector<TimedMessage> messages;
  if (benchCase.kind == CaseKind::Held) {
    for (int v = 0; v < benchCase.notes; ++v) {
      const auto key = static_cast<uint8_t>(kLowestHeldKey + kHeldSpacing * v);
      messages.push_back({0, {0, kNoteOn, key, kBenchVelocity}});
    }
    return messages;
  }
  const double framesPerBeat = sampleRate * kSecondsPerMinute / kBenchTempo;
  for (int64_t beat = 0;; ++beat) {
    const auto frame = static_cast<int64_t>(std::llround(double(beat) * framesPerBeat));
    if (frame >= frames) break;
    if (beat > 0) addChord(messages, frame, kBar[(beat - 1) % kChordsPerBar], kNoteOff, 0);
    addChord(messages, frame, kBar[beat % kChordsPerBar], kNoteOn, kBenchVelocity);
  }
  return messages;
}
