// The bank contact sheet: plays every program of the plug-in once and draws one PNG with each
// program's name, spectrogram and loudness; on request also one audition file of the whole bank.
// This file checks the request, walks the bank and reports; the rooms beside it do the rest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/cairo/cairo_canvas.h"
#include "tools/bank_sheet/analysis.h"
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
  if (!options.auditionPath.empty() &&
      !chooseOutputFormat(options.auditionPath, 0, format, error)) {
    fail(error);
    return kExitUsage;
  }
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

  AudioFileWriter audition;
  if (!options.auditionPath.empty() &&
      !audition.open(options.auditionPath, format, kSampleRate, kStereo,
                     named * (kSoundFrames + kGapFrames), error)) {
    fail(error);
    return kExitFailure;
  }

  Sheet sheet(static_cast<int>(names.size()));
  char title[256];
  std::snprintf(title, sizeof title,
                "%s: each program held %.1f s at velocity %d, then %.1f s of release.  "
                "Spectrogram %.0f Hz to %.0f kHz (log, ticks at 100 Hz and 1 kHz), %.0f to 0 dB;  "
                "RMS per 10 ms, %.0f to 0 dB",
                std::filesystem::path(modulePath).filename().c_str(), kHoldSeconds, kVelocity,
                kTailSeconds, kLowestHz, kHighestHz / kHzPerKhz, kFloorDb, kRmsFloorDb);
  sheet.title(title);

  Sound sound;
  std::vector<float> mono(kSoundFrames);
  std::vector<float> interleaved(static_cast<size_t>(kSoundFrames) * kStereo);
  const std::vector<float> gap(static_cast<size_t>(kGapFrames) * kStereo, 0.0f);
  for (int program = 0; program < static_cast<int>(names.size()); ++program) {
    const std::string& name = names[program];
    sheet.cell(program, name);
    if (name.empty()) continue;
    const std::vector<uint8_t> notes = notesFor(name);
    if (!renderProgram(module, program, notes, sound, error)) {
      fail(modulePath + ": program " + std::to_string(program) + ": " + error);
      return kExitFailure;
    }
    float peak = 0.0f;
    for (int i = 0; i < kSoundFrames; ++i) {
      const float l = sound.left[i];
      const float r = sound.right[i];
      if (!std::isfinite(l) || !std::isfinite(r)) {
        fail("program " + std::to_string(program) + " '" + name +
             "' produced a non-finite sample; nothing written");
        return kExitFailure;
      }
      mono[i] = 0.5f * (l + r);
      interleaved[2 * static_cast<size_t>(i)] = l;
      interleaved[2 * static_cast<size_t>(i) + 1] = r;
      peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
    std::printf("%2d  %-23s  note %-8s  peak %6.1f dB%s\n", program, name.c_str(),
                describeNotes(notes).c_str(), toDb(peak), peak == 0.0f ? "  (silent)" : "");
    sheet.notes(program, (notes.size() == 1 ? "key " : "keys ") + describeNotes(notes));
    sheet.spectrum(program, spectrogram(mono));
    sheet.envelope(program, loudness(mono));
    if (!options.auditionPath.empty() &&
        (!audition.write(interleaved.data(), kSoundFrames, error) ||
         !audition.write(gap.data(), kGapFrames, error))) {
      fail(error);
      return kExitFailure;
    }
  }
  if (!sheet.ok()) {
    fail(options.outputPath + ": drawing failed");
    return kExitFailure;
  }
  if (!options.auditionPath.empty() && !audition.commit(error)) {
    fail(error);
    return kExitFailure;
  }
  if (!sheet.save(options.outputPath, error)) {
    fail(error);
    return kExitFailure;
  }
  std::printf("wrote %s", options.outputPath.c_str());
  if (!options.auditionPath.empty()) std::printf(" and %s", options.auditionPath.c_str());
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
