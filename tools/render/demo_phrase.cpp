// The demo phrase as notes in beats per section, laid out in frames at the render's rate.
#include "tools/render/demo_phrase.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/midi_channel.h"

namespace {

constexpr double kSecondsPerMinute = 60.0;
// Time between sections for the last notes to ring out before the next program is chosen.
constexpr double kSectionTail = 0.6;

constexpr int kSevenBits = 7;
constexpr int kSevenBitMask = 0x7F;

// A note of the phrase, in beats from the start of its section.
struct Note {
  double beat;
  double beats;
  uint8_t key;
  uint8_t velocity;
};

// A pitch-bend position, in beats from the start of its section.
struct Bend {
  double beat;
  int value;
};

// One section plays on one program, found by name; the number is used when no program has it.
struct Section {
  const char* program;
  int32_t programNumber;
  double tempo;  // beats per minute
  double beats;
  std::vector<Note> notes;
  std::vector<Bend> bends;
};

// Notes of a chord struck together.
void addChord(std::vector<Note>& notes, double beat, double beats, uint8_t velocity,
              std::initializer_list<uint8_t> keys) {
  for (uint8_t key : keys)
    notes.push_back({beat, beats, key, velocity});
}

// Equal steps from one beat to another, one per note.
void addLine(std::vector<Note>& notes, double beat, double step, double length, uint8_t velocity,
             std::initializer_list<uint8_t> keys) {
  for (uint8_t key : keys) {
    notes.push_back({beat, length, key, velocity});
    beat += step;
  }
}

std::vector<Section> demoPhrase() {
  std::vector<Section> sections;

  Section bass{"Bass 01", 31, 120.0, 8.0, {}, {}};
  addLine(bass.notes, 0.0, 0.5, 0.42, 110,
          {33, 33, 45, 33, 31, 31, 43, 31, 29, 29, 41, 29, 28, 40, 31, 35});
  sections.push_back(bass);

  Section pad{"Pad 01", 42, 100.0, 8.0, {}, {}};
  addChord(pad.notes, 0.0, 1.9, 90, {45, 57, 60, 64});
  addChord(pad.notes, 2.0, 1.9, 90, {41, 57, 60, 65});
  addChord(pad.notes, 4.0, 1.9, 90, {48, 55, 60, 64});
  addChord(pad.notes, 6.0, 1.9, 90, {43, 55, 59, 62});
  sections.push_back(pad);

  Section keys{"E.Piano 01", 57, 120.0, 8.0, {}, {}};
  addChord(keys.notes, 0.0, 0.9, 100, {57, 60, 64, 67});
  addChord(keys.notes, 1.5, 0.4, 80, {57, 60, 64, 67});
  addChord(keys.notes, 2.0, 0.9, 100, {50, 57, 60, 65});
  addChord(keys.notes, 3.5, 0.4, 80, {50, 57, 60, 65});
  addChord(keys.notes, 4.0, 1.9, 100, {53, 57, 60, 64});
  addChord(keys.notes, 6.0, 1.9, 100, {52, 56, 59, 62});
  sections.push_back(keys);

  Section lead{"Lead 01", 5, 110.0, 8.0, {}, {}};
  lead.notes = {{0.0, 0.95, 76, 100}, {1.0, 0.45, 74, 90},  {1.5, 0.45, 72, 90},
                {2.0, 0.95, 74, 95},  {3.0, 0.95, 76, 100}, {4.0, 1.45, 79, 105},
                {5.5, 0.45, 76, 90},  {6.0, 1.9, 81, 110}};
  // A slow bend of the last note up a whole tone and back; the default range is an octave, over
  // which the upward bend is linear in frequency.
  const int wholeTone = static_cast<int>(kBendCentre * (std::pow(2.0, 2.0 / 12.0) - 1.0) + 0.5);
  const int steps = 8;
  for (int step = 0; step <= steps; ++step) {
    lead.bends.push_back({6.5 + 0.5 * step / steps, kBendCentre + wholeTone * step / steps});
  }
  lead.bends.push_back({7.95, kBendCentre});
  sections.push_back(lead);

  Section bell{"Bell 01", 77, 120.0, 6.0, {}, {}};
  addLine(bell.notes, 0.0, 0.5, 0.45, 95, {81, 84, 88, 93, 91, 88, 84, 86});
  bell.notes.push_back({4.0, 2.0, 88, 100});
  sections.push_back(bell);

  Section drum{"Drum 01", 85, 120.0, 8.0, {}, {}};
  for (int bar = 0; bar < 2; ++bar) {
    const double at = bar * 4.0;
    addLine(drum.notes, at, 1.0, 0.25, 120, {40, 64, 40, 64});
    addLine(drum.notes, at + 0.5, 1.0, 0.2, 70, {76, 76, 76, 76});
  }
  drum.notes.push_back({7.5, 0.25, 52, 110});
  drum.notes.push_back({7.75, 0.25, 46, 110});
  sections.push_back(drum);

  return sections;
}

// At one frame releases go first, so that a repeated key starts afresh.
struct OrderedMessage {
  TimedMessage timed;
  int order;
};

int32_t findProgram(HostedEffect& host, const Section& section) {
  const int32_t count = host.effect()->numPrograms;
  for (int32_t program = 0; program < count; ++program) {
    if (host.programNameIndexed(program) == section.program) return program;
  }
  return std::clamp(section.programNumber, int32_t{0}, std::max(count - 1, int32_t{0}));
}

}  // namespace

Timeline demoTimeline(HostedEffect& host, double sampleRate, int32_t blockSize, double finalTail,
                      bool choosePrograms) {
  const std::vector<Section> sections = demoPhrase();
  const int64_t block = std::max(blockSize, int32_t{1});
  std::vector<OrderedMessage> messages;
  Timeline timeline;
  int64_t start = 0;
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& section = sections[i];
    start = (start + block - 1) / block * block;
    if (choosePrograms) {
      const int32_t program = findProgram(host, section);
      timeline.programs.push_back({start, program, host.programNameIndexed(program)});
    }

    const double secondsPerBeat = kSecondsPerMinute / section.tempo;
    const double origin = static_cast<double>(start) / sampleRate;
    for (const Note& note : section.notes) {
      const double on = origin + note.beat * secondsPerBeat;
      const double off = on + note.beats * secondsPerBeat;
      messages.push_back({{framesAt(on, sampleRate), {0, kNoteOn, note.key, note.velocity}}, 1});
      messages.push_back({{framesAt(off, sampleRate), {0, kNoteOff, note.key, 0}}, 0});
    }
    for (const Bend& bend : section.bends) {
      const double at = origin + bend.beat * secondsPerBeat;
      const auto low = static_cast<uint8_t>(bend.value & kSevenBitMask);
      const auto high = static_cast<uint8_t>((bend.value >> kSevenBits) & kSevenBitMask);
      messages.push_back({{framesAt(at, sampleRate), {0, kPitchBend, low, high}}, 1});
    }
    const double tail = i + 1 == sections.size() ? finalTail : kSectionTail;
    start = framesAt(origin + section.beats * secondsPerBeat + tail, sampleRate);
  }
  timeline.frames = start;
  std::stable_sort(
      messages.begin(), messages.end(), [](const OrderedMessage& a, const OrderedMessage& b) {
        return a.timed.frame != b.timed.frame ? a.timed.frame < b.timed.frame : a.order < b.order;
      });
  timeline.messages.reserve(messages.size());
  for (const OrderedMessage& message : messages)
    timeline.messages.push_back(message.timed);
  return timeline;
}
