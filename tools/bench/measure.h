// What runs inside each child process: loading one plug-in and describing it, or playing one case
// through it and timing the rendering thread. Each answers through the child's channel with one
// of the plain records below, or refuses with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/bench/cases.h"
#include "tools/bench/isolation.h"

constexpr size_t kInfoTextBytes = 64;

// The plug-in as it describes itself once created.
struct PluginInfo {
  char effectName[kInfoTextBytes];
  char vendor[kInfoTextBytes];
  char product[kInfoTextBytes];
  char programName[kInfoTextBytes];  // of the program it starts on
  int32_t flags;
  int32_t category;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t numPrograms;
  int32_t numParams;
  int32_t program;
  int32_t vendorVersion;
  int32_t legacyEntry;  // 1: found only under the older entry name, main
};

// One timed run.
struct Measurement {
  double audioSeconds;
  double threadCpuSeconds;   // the rendering thread, over the timed blocks
  double processCpuSeconds;  // every thread of the process over the same stretch
  double wallSeconds;
  float peak;            // largest magnitude of the timed output
  float lastSecondPeak;  // the same over its last second: whether held notes still sound
  int64_t nonFiniteSamples;
  int32_t timeRequests;  // audioMasterGetTime calls during the timed blocks
  int32_t reserved;
};

// Reports a PluginInfo, or refuses when the file cannot be loaded or creates no instance.
void probePlugin(const std::string& path, ChildChannel& channel);

// Plays the case for seconds of audio after an untimed settle and reports a Measurement; refuses
// a plug-in that is no instrument or cannot render.
void measurePlugin(const std::string& path, const BenchCase& benchCase, double seconds,
                   ChildChannel& channel);
