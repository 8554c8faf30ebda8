// The bank contact sheet: plays every program of the plug-in once and draws one PNG with each
// program's name, spectrogram and loudness; on request also one audition file of the whole bank
// and its cue sheet. This file checks the request, walks the bank and reports; the rooms beside
// it do the rest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/cairo/cairo_canvas.h"
#include "tools/bank_sheet/analysis.h"
#include "tools/bank_sheet/cue_sheet.h"
#include "tools/bank_sheet/options.h"
#include "tools/bank_sheet/program_sound.h"
#include "tools/bank_sheet/sheet.h"
#include "tools/host/vst_host.h"
#include "tools/render/audio_file.h"
#include "tools/render/plugin_location.h"
#include "tools/render/render_loop.h"
#include "tools/render/stop_signals.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr double kGapSeconds = 0.5;  // between programs in the audition file
constexpr int kGapFrames = static_cast<int>(kGapSeconds * kSampleRate);
constexpr int kStereo = 2;
constexpr double kHzPerKhz = 1000.0;

void fail(const std::string& message) {
  writeStandardError(std::string(kToolName) + ": " + message + "\n");
}

// A program's sound as the sheet draws it, kept until its row's time axis is known.
struct Cell {
  int program;
  std::vector<uint8_t> notes;
  std::vector<float> mono;
};

void drawRow(Sheet& sheet, const std::vector<Cell>& row) {
  // Every axis holds at least the hold and a little of the release.
  long span = kHoldFrames + kGapFrames;
  for (const Cell& cell : row)
    span = std::max(span, static_cast<long>(cell.mono.size()));
  for (const Cell& cell : row) {
    const double seconds = static_cast<double>(cell.mono.size()) / kSampleRate;
    char length[32];
    std::snprintf(length, sizeof length, "  %.1f s", seconds);
    sheet.notes(cell.program, describeNotes(cell.notes) + length);
    sheet.spectrum(cell.program, spectrogram(cell.mono, span), span);
    sheet.envelope(cell.program, loudness(cell.mono), span);
  }
}

int run(const SheetOptions& options) {
  const std::string modulePath = options.modulePath.empty() ? findModule() : options.modulePath;
  if (modulePath.empty()) {
    fail(moduleNotFound());
    return kExitFailure;
  }
  // Found out before the bank is rendered rather than after.
  std::error_code ignored;
  const std::filesystem::path folder =
      std::filesystem::path(options.outputPath).parent_path().empty()
          ? std::filesystem::path(".")
          : std::filesystem::path(options.outputPath).parent_path();
  if (!std::filesystem::is_directory(folder, ignored)) {
    fail(options.outputPath + ": cannot write: there is no folder " + folder.string());
    return kExitFailure;
  }
  OutputFormat format;
  std::string error;
  const bool audition = !options.auditionPath.empty();
  if (audition && options.auditionPath == kStandardOutput) {
    fail("--audition -: the audition goes to a file, which its cue sheet names");
    return kExitUsage;
  }
  if (audition && !chooseOutputFormat(options.auditionPath, 0, format, error)) {
    fail(error);
    return kExitUsage;
  }
  const std::string cuePath = audition ? cueSheetPath(options.auditionPath) : std::string();
  catchStopSignals(kToolName, "nothing written");

  PluginModule module(modulePath);
  if (!module.ok()) {
    fail("cannot load the plug-in: " + module.error());
    return kExitFailure;
  }
  std::vector<std::string> names;
  {
    HostedEffect probe(module);
    if (const std::string why = whyNotRenderable(probe); !why.empty()) {
      fail(modulePath + ": " + why);
      return kExitFailure;
    }
    probe.start(static_cast<float>(kSampleRate), kBlockFrames);
    for (int32_t program = 0; program < probe.effect()->numPrograms; ++program) {
      names.push_back(probe.programNameIndexed(program));
    }
  }
  if (names.empty()) {
    fail(modulePath + ": the plug-in has no programs");
    return kExitFailure;
  }
  int64_t named = 0;
  for (const std::string& name : names)
    named += name.empty() ? 0 : 1;

  AudioFileWriter auditionFile;
  if (audition && !auditionFile.open(options.auditionPath, format, kSampleRate, kStereo,
                                     named * (kLongestSoundFrames + kGapFrames), error)) {
    fail(error);
    return kExitFailure;
  }

  Sheet sheet(static_cast<int>(names.size()));
  const std::string moduleName = std::filesystem::path(modulePath).filename().string();
  char title[2][256];
  std::snprintf(title[0], sizeof title[0],
                "%s: each program held %.1f s at velocity %d, then released until silent "
                "(%.0f s at most); beside its name the keys it played and how long it sounds.",
                moduleName.c_str(), kHoldSeconds, kVelocity, kLongestRelease);
  std::snprintf(title[1], sizeof title[1],
                "A row's cells share one time axis, to the end of its longest sound (ticks every "
                "second).  Spectrogram %.0f Hz to %.0f kHz (log, ticks at 100 Hz and 1 kHz), %.0f "
                "to 0 dB;  RMS per 10 ms, %.0f to 0 dB",
                kLowestHz, kHighestHz / kHzPerKhz, kFloorDb, kRmsFloorDb);
  sheet.title({title[0], title[1]});

  Sound sound;
  std::vector<float> interleaved;
  const std::vector<float> gap(static_cast<size_t>(kGapFrames) * kStereo, 0.0f);
  std::vector<CueTrack> tracks;
  int64_t auditionFrames = 0;
  std::vector<Cell> row;
  for (int program = 0; program < static_cast<int>(names.size()); ++program) {
    const std::string& name = names[program];
    sheet.cell(program, name);
    if (!name.empty()) {
      const std::vector<uint8_t> notes = notesFor(name);
      if (!renderProgram(module, modulePath, program, notes, sound, error)) {
        fail("program " + std::to_string(program) + " '" + name + "': " + error);
        return kExitFailure;
      }
      const size_t frames = sound.left.size();
      Cell cell{program, notes, std::vector<float>(frames)};
      interleaved.resize(frames * kStereo);
      float peak = 0.0f;
      for (size_t i = 0; i < frames; ++i) {
        const float l = sound.left[i];
        const float r = sound.right[i];
        cell.mono[i] = 0.5f * (l + r);
        interleaved[kStereo * i] = l;
        interleaved[kStereo * i + 1] = r;
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
      }
      std::printf("%2d  %-23s  note %-8s  peak %6.1f dB  %5.2f s%s\n", program, name.c_str(),
                  describeNotes(notes).c_str(), toDb(peak),
                  static_cast<double>(frames) / kSampleRate,
                  peak == 0.0f          ? "  (silent)"
                  : sound.stillSounding ? "  (still sounding when cut off)"
                                        : "");
      if (audition) {
        tracks.push_back({std::to_string(program) + " " + name, auditionFrames});
        if (!auditionFile.write(interleaved.data(), static_cast<int64_t>(frames), error) ||
            !auditionFile.write(gap.data(), kGapFrames, error)) {
          fail(error);
          return kExitFailure;
        }
        auditionFrames += static_cast<int64_t>(frames) + kGapFrames;
      }
      row.push_back(std::move(cell));
    }
    if ((program + 1) % kSheetColumns == 0 || program + 1 == static_cast<int>(names.size())) {
      drawRow(sheet, row);
      row.clear();
    }
  }
  if (!sheet.ok()) {
    fail(options.outputPath + ": drawing failed");
    return kExitFailure;
  }
  if (audition && !auditionFile.commit(error)) {
    fail(error);
    return kExitFailure;
  }
  if (audition && !writeCueSheet(cuePath, options.auditionPath, moduleName + " bank", tracks,
                                 kSampleRate, error)) {
    fail(error);
    return kExitFailure;
  }
  if (!sheet.save(options.outputPath, error)) {
    fail(error);
    return kExitFailure;
  }
  std::printf("wrote %s", options.outputPath.c_str());
  if (audition) std::printf(", %s and %s", options.auditionPath.c_str(), cuePath.c_str());
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreams();
  SheetOptions options;
  std::string error;
  if (!parseSheetOptions(argc, argv, options, error)) {
    fail(error);
    return kExitUsage;
  }
  if (options.help) {
    printSheetUsage(stdout);
    return 0;
  }
  const int result = run(options);
  releaseFontCaches();
  return result;
}
