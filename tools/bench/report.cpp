// Text tables with columns as wide as their widest entry; figures right-aligned.
#include "tools/bench/report.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kDecibelsPerDecade = 20.0;
constexpr float kFullScale = 1.0f;

using Row = std::vector<std::string>;

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string decibels(float peak) {
  if (!(peak > 0.0f)) return "-inf";
  return format("%.1f", kDecibelsPerDecade * std::log10(double(peak)));
}

// Columns whose flag is set are right-aligned; the last column is never padded.
void printRows(std::FILE* to, const std::vector<Row>& rows, const std::vector<bool>& right) {
  std::vector<size_t> widths;
  for (const Row& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], row[c].size());
  }
  for (const Row& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string padding(widths[c] - row[c].size(), ' ');
      const bool last = c + 1 == row.size();
      if (c > 0) line += "  ";
      if (c < right.size() && right[c]) {
        line += padding + row[c];
      } else {
        line += row[c] + (last ? "" : padding);
      }
    }
    std::fprintf(to, "%s\n", line.c_str());
  }
}

std::string verdictText(const CaseOutcome& outcome) {
  const Measurement& m = outcome.figures;
  std::string text;
  switch (judgeOutput(m)) {
    case OutputVerdict::Sound:
      text = "finite, sounding";
      if (m.peak > kFullScale) text += ", above full scale";
      break;
    case OutputVerdict::Silent:
      text = "SILENT";
      break;
    case OutputVerdict::NonFinite:
      text = "NON-FINITE (" + std::to_string(m.nonFiniteSamples) + " frames)";
      break;
  }
  if (!outcome.problem.empty()) text += "; " + outcome.problem;
  return text;
}

const BenchedPlugin* reference(const std::vector<BenchedPlugin>& plugins) {
  return plugins.empty() ? nullptr : &plugins.front();
}

}  // namespace

OutputVerdict judgeOutput(const Measurement& figures) {
  if (figures.nonFiniteSamples > 0) return OutputVerdict::NonFinite;
  if (!(figures.peak >= kSilentPeak)) return OutputVerdict::Silent;
  return OutputVerdict::Sound;
}

void printPlugins(std::FILE* to, const std::vector<BenchedPlugin>& plugins) {
  std::fprintf(to, "Plug-ins\n");
  std::vector<Row> rows;
  for (const BenchedPlugin& p : plugins) {
    std::string what;
    if (p.described) {
      const PluginInfo& i = p.info;
      what = std::string(i.effectName[0] != '\0' ? i.effectName : i.product);
      if (i.vendor[0] != '\0') what += " by " + std::string(i.vendor);
      what += ", " + std::to_string(i.numInputs) + " in/" + std::to_string(i.numOutputs) +
              " out, " + std::to_string(i.numPrograms) + " programs";
      if (i.numPrograms > 0) {
        what += " (on " + std::to_string(i.program) + " \"" + i.programName + "\")";
      }
      if (i.legacyEntry != 0) what += ", entry point main";
    }
    if (!p.skipped.empty()) {
      what += (what.empty() ? "" : "; ") + std::string("skipped: ") + p.skipped;
    }
    rows.push_back({p.label, p.path, what});
  }
  printRows(to, rows, {});
  std::fprintf(to, "\n");
}

void printTable(std::FILE* to, const std::vector<BenchedPlugin>& plugins,
                const std::vector<BenchCase>& cases) {
  std::fprintf(to,
               "CPU time of the rendering thread per second of audio at %.0f Hz; real-time factor "
               "= seconds of audio per CPU second\n",
               double(kBenchSampleRate));
  std::vector<Row> rows = {{"plug-in", "case", "CPU ms/s", "RT factor", "others ms/s", "peak dB",
                            "last s dB", "output"}};
  for (const BenchedPlugin& p : plugins) {
    if (!p.skipped.empty()) continue;
    for (size_t c = 0; c < cases.size() && c < p.outcomes.size(); ++c) {
      const CaseOutcome& o = p.outcomes[c];
      if (!o.measured) {
        rows.push_back({p.label, cases[c].name, "-", "-", "-", "-", "-", "FAILED: " + o.problem});
        continue;
      }
      const Measurement& m = o.figures;
      const double cpu = m.threadCpuSeconds / m.audioSeconds * kMillisecondsPerSecond;
      const double others = std::max(0.0, m.processCpuSeconds - m.threadCpuSeconds) /
                            m.audioSeconds * kMillisecondsPerSecond;
      const double factor = m.threadCpuSeconds > 0.0 ? m.audioSeconds / m.threadCpuSeconds : 0.0;
      rows.push_back({p.label, cases[c].name, format("%.2f", cpu), format("%.1f", factor),
                      format("%.2f", others), decibels(m.peak), decibels(m.lastSecondPeak),
                      verdictText(o)});
    }
  }
  printRows(to, rows, {false, false, true, true, true, true, true, false});
  std::fprintf(to, "\n");
}

void printRatios(std::FILE* to, const std::vector<BenchedPlugin>& plugins,
                 const std::vector<BenchCase>& cases) {
  const BenchedPlugin* ref = reference(plugins);
  std::vector<const BenchedPlugin*> peers;
  for (size_t k = 1; k < plugins.size(); ++k) {
    if (plugins[k].skipped.empty()) peers.push_back(&plugins[k]);
  }
  if (ref == nullptr || peers.empty()) return;
  if (!ref->skipped.empty()) {
    std::fprintf(to, "No ratios: %s was not measured.\n", ref->label.c_str());
    return;
  }
  std::fprintf(to, "Peer CPU time / %s CPU time, case by case (above 1: the peer costs more)\n",
               ref->label.c_str());
  Row header = {"case"};
  for (const BenchedPlugin* p : peers)
    header.push_back(p->label);
  std::vector<Row> rows = {header};
  std::vector<double> logSums(peers.size(), 0.0);
  std::vector<int> counts(peers.size(), 0);
  for (size_t c = 0; c < cases.size(); ++c) {
    Row row = {cases[c].name};
    const CaseOutcome& mine = ref->outcomes[c];
    for (size_t k = 0; k < peers.size(); ++k) {
      const CaseOutcome& theirs = peers[k]->outcomes[c];
      if (!mine.measured || !theirs.measured || !(mine.figures.threadCpuSeconds > 0.0)) {
        row.push_back("-");
        continue;
      }
      const double ratio = theirs.figures.threadCpuSeconds / mine.figures.threadCpuSeconds;
      std::string cell = format("%.2f", ratio);
      // A silent or broken output costs what it costs, but is no fair comparison.
      if (judgeOutput(theirs.figures) != OutputVerdict::Sound) cell += "*";
      row.push_back(cell);
      if (ratio > 0.0) {
        logSums[k] += std::log(ratio);
        ++counts[k];
      }
    }
    rows.push_back(row);
  }
  Row mean = {"geometric mean"};
  for (size_t k = 0; k < peers.size(); ++k)
    mean.push_back(counts[k] > 0 ? format("%.2f", std::exp(logSums[k] / counts[k])) : "-");
  rows.push_back(mean);
  std::vector<bool> right(header.size(), true);
  right[0] = false;
  printRows(to, rows, right);
  std::fprintf(to, "(* the peer's output was silent or not finite in that case)\n");
}
