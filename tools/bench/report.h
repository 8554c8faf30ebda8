// The benchmark's printed answer: the plug-ins found and what they are, one table row per
// plug-in and case, and each peer's CPU time as a multiple of the reference's. Measuring is for
// others.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/bench/cases.h"
#include "tools/bench/measure.h"

struct CaseOutcome {
  bool measured = false;
  Measurement figures{};
  std::string problem;  // why there are no figures, or what went wrong after them
};

struct BenchedPlugin {
  std::string path;
  std::string label;  // its name in the tables: the file's name without .so
  bool described = false;
  PluginInfo info{};
  std::string skipped;                // why it was not measured; empty when it was
  std::vector<CaseOutcome> outcomes;  // one per case, when measured
};

// Below this peak nobody hears a note: the output counts as silent.
constexpr float kSilentPeak = 1e-4f;

enum class OutputVerdict { Sound, Silent, NonFinite };
OutputVerdict judgeOutput(const Measurement& figures);

// One line per file: what it is, or why it is left out.
void printPlugins(std::FILE* to, const std::vector<BenchedPlugin>& plugins);
// A row per measured plug-in and case.
void printTable(std::FILE* to, const std::vector<BenchedPlugin>& plugins,
                const std::vector<BenchCase>& cases);
// Each peer's rendering-thread CPU time over the first plug-in's, case by case, with their
// geometric mean.
void printRatios(std::FILE* to, const std::vector<BenchedPlugin>& plugins,
                 const std::vector<BenchCase>& cases);
