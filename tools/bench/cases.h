// What the benchmark plays: held notes and a bar of changing chords, each at three block sizes,
// as lists of MIDI messages stamped with their frame. How they are played and timed is
// measure.cpp's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/vst_host.h"

constexpr float kBenchSampleRate = 44100.0f;
constexpr uint8_t kBenchVelocity = 100;
constexpr double kBenchTempo = 120.0;  // the chords' tempo, and the transport the host reports

enum class CaseKind { Held, Chords };

struct BenchCase {
  std::string name;   // "held8@512": the group and the block size
  std::string group;  // "held1", "held8", "held16" or "chords"
  CaseKind kind;
  int notes;  // held notes; 0 for the chords
  int32_t blockSize;
};

struct TimedMessage {
  int64_t frame;  // from the start of the timed run
  MidiMessage message;
};

// Every case, in the order the table lists them.
std::vector<BenchCase> allCases();

// The cases a --case list names: comma-separated case names ("held8@512"), groups ("chords",
// every block size) or block sizes ("@64", every group). An unknown entry answers false with one
// line naming it.
bool selectCases(const std::string& list, std::vector<BenchCase>& selected, std::string& error);

// The messages of a case over frames frames at sampleRate, in time order. Held notes start
// together on the first frame and are never released; the chords change on every beat, each
// chord's releases sent before the next chord's notes in the same frame.
std::vector<TimedMessage> caseMessages(const BenchCase& benchCase, double sampleRate,
                                       int64_t frames);
