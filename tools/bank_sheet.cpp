// The bank contact sheet: plays every program of the plug-in once (a note or chord suited to its
// family, held, then released into a tail) and draws one PNG with each program's name,
// spectrogram and loudness; on request also one audition file of the whole bank.
#include <cairo.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "persist/file_replacement.h"
#include "platform/cairo/cairo_canvas.h"
#include "tools/host/vst_host.h"
#include "tools/render/audio_file.h"
#include "tools/render/plugin_location.h"
#include "tools/render/stop_signals.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;
constexpr const char* kToolName = "bank_sheet";
constexpr const char* kDefaultOutput = "bank.png";

// What each program plays.
constexpr int kSampleRate = 44100;
constexpr int kBlockFrames = 512;
constexpr double kHoldSeconds = 1.5;
constexpr double kTailSeconds = 1.5;
constexpr double kGapSeconds = 0.5;  // between programs in the audition file
constexpr uint8_t kVelocity = 100;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr int kHoldFrames = static_cast<int>(kHoldSeconds * kSampleRate);
constexpr int kTailFrames = static_cast<int>(kTailSeconds * kSampleRate);
constexpr int kSoundFrames = kHoldFrames + kTailFrames;
constexpr int kGapFrames = static_cast<int>(kGapSeconds * kSampleRate);
constexpr int kStereo = 2;

// The analysis.
constexpr int kFftLog2 = 11;
constexpr int kFftSize = 1 << kFftLog2;
constexpr double kLowestHz = 40.0;
constexpr double kHighestHz = 10000.0;
constexpr double kHzPerKhz = 1000.0;
constexpr double kFloorDb = -96.0;  // spectrogram colours span kFloorDb..0 dB of a full-scale sine
constexpr double kRmsFloorDb = -60.0;          // the loudness strip spans kRmsFloorDb..0 dB
constexpr int kRmsFrames = kSampleRate / 100;  // 10 ms
constexpr double kTickHz[] = {100.0, 1000.0};
constexpr int kTickLength = 4;
constexpr double kDecibelsPerDecade = 20.0;
constexpr double kPi = 3.14159265358979323846;

// The sheet.
constexpr int kColumns = 8;
constexpr int kTitleHeight = 30;
constexpr int kMargin = 4;
constexpr int kLabelHeight = 16;
constexpr int kPlotWidth = 192;
constexpr int kSpectrumHeight = 84;
constexpr int kStripGap = 2;
constexpr int kStripHeight = 28;
constexpr int kCellWidth = kPlotWidth + 2 * kMargin;
constexpr int kCellHeight = kLabelHeight + kSpectrumHeight + kStripGap + kStripHeight + 2 * kMargin;
constexpr double kFontSize = 11.0;
constexpr double kTitleFontSize = 13.0;

void fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kToolName, message.c_str());
}

// ---------------------------------------------------------------------------------------------
// What a program plays, by the family its name begins with.

struct Family {
  const char* prefix;
  const std::vector<uint8_t>& notes;
};

const std::vector<uint8_t> kLowC = {36};
const std::vector<uint8_t> kTenorC = {48};
const std::vector<uint8_t> kMiddleC = {60};
const std::vector<uint8_t> kMiddleE = {64};
const std::vector<uint8_t> kMiddleG = {67};
const std::vector<uint8_t> kHighC = {72};
const std::vector<uint8_t> kCMajorTriad = {60, 64, 67};

// The pianos go by both spellings, so that a corrected name keeps its note.
const Family kFamilies[] = {
    {"Bass", kLowC},         {"Pad", kCMajorTriad},   {"Strings", kCMajorTriad},
    {"Organ", kCMajorTriad}, {"Brass", kCMajorTriad}, {"Lead", kMiddleG},
    {"Sequence", kMiddleC},  {"Keys", kMiddleC},      {"A.Paino", kMiddleC},
    {"E.Paino", kMiddleC},   {"A.Piano", kMiddleC},   {"E.Piano", kMiddleC},
    {"A.Guitar", kMiddleE},  {"E.Guitar", kMiddleE},  {"Bell", kHighC},
    {"Drum", kTenorC},
};

// Effects and anything without a family play middle C.
std::vector<uint8_t> notesFor(const std::string& name) {
  for (const Family& family : kFamilies) {
    if (name.compare(0, std::strlen(family.prefix), family.prefix) == 0) return family.notes;
  }
  return kMiddleC;
}

// ---------------------------------------------------------------------------------------------
// Options.

struct Options {
  std::string outputPath = kDefaultOutput;
  std::string modulePath;
  std::string auditionPath;
};

void printUsage(FILE* to) {
  std::fprintf(to,
               "usage: %s [-o SHEET.png] [--plugin PATH] [--audition FILE.ogg]\n"
               "  -o, --output FILE   the contact sheet, a PNG (default %s)\n"
               "  --plugin PATH       the module to load (default: the %s beside the tool,\n"
               "                      then the installed one, then the usual VST folders)\n"
               "  --audition FILE     also write every program's sound, one after another\n",
               kToolName, kDefaultOutput, kModuleName);
}

bool endsWithIgnoringCase(const std::string& text, const char* ending) {
  const size_t length = std::strlen(ending);
  return text.size() > length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

// Answers -1 to go on, otherwise the exit code.
int parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      printUsage(stdout);
      return 0;
    }
    std::string* target = nullptr;
    if (arg == "-o" || arg == "--output") target = &options.outputPath;
    if (arg == "--plugin") target = &options.modulePath;
    if (arg == "--audition") target = &options.auditionPath;
    if (target == nullptr) {
      fail(arg + ": unknown option (see --help)");
      return kExitUsage;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      fail(arg + ": needs a file name");
      return kExitUsage;
    }
    *target = argv[++i];
  }
  if (!endsWithIgnoringCase(options.outputPath, ".png")) {
    fail(options.outputPath + ": the contact sheet is a PNG; name it .png");
    return kExitUsage;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Analysis.

// In-place radix-2 FFT of kFftSize points.
void fft(std::vector<std::complex<double>>& data) {
  const size_t n = data.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const double angle = -2.0 * kPi / static_cast<double>(length);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += length) {
      std::complex<double> twiddle(1.0, 0.0);
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> odd = data[start + k + length / 2] * twiddle;
        data[start + k + length / 2] = data[start + k] - odd;
        data[start + k] += odd;
        twiddle *= step;
      }
    }
  }
}

double toDb(double amplitude) {
  constexpr double kTiny = 1e-12;
  return kDecibelsPerDecade * std::log10(amplitude + kTiny);
}

// Level in dB of a full-scale sine for each pixel of a kPlotWidth x kSpectrumHeight picture,
// row 0 at the top (kHighestHz), on a logarithmic frequency axis.
std::vector<double> spectrogram(const std::vector<float>& mono) {
  std::vector<double> window(kFftSize);
  double windowSum = 0.0;
  for (int i = 0; i < kFftSize; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFftSize);
    windowSum += window[i];
  }
  // A sine of amplitude A peaks at A * windowSum / 2 in its bin.
  const double scale = 2.0 / windowSum;
  const double binHz = static_cast<double>(kSampleRate) / kFftSize;
  const int bins = kFftSize / 2;

  // The bins each row gathers: the band between its edges, at least the nearest bin.
  std::vector<int> firstBin(kSpectrumHeight), lastBin(kSpectrumHeight);
  for (int row = 0; row < kSpectrumHeight; ++row) {
    const int fromBottom = kSpectrumHeight - 1 - row;
    const double ratio = kHighestHz / kLowestHz;
    const double low = kLowestHz * std::pow(ratio, fromBottom / double(kSpectrumHeight));
    const double high = kLowestHz * std::pow(ratio, (fromBottom + 1) / double(kSpectrumHeight));
    int first = static_cast<int>(std::ceil(low / binHz));
    int last = static_cast<int>(std::floor(high / binHz));
    if (last < first) first = last = static_cast<int>(0.5 * (low + high) / binHz + 0.5);
    firstBin[row] = std::min(first, bins - 1);
    lastBin[row] = std::min(last, bins - 1);
  }

  std::vector<double> picture(static_cast<size_t>(kPlotWidth) * kSpectrumHeight, kFloorDb);
  std::vector<std::complex<double>> frame(kFftSize);
  std::vector<double> magnitude(bins);
  const auto frames = static_cast<long>(mono.size());
  for (int column = 0; column < kPlotWidth; ++column) {
    const long centre = (2L * column + 1) * frames / (2L * kPlotWidth);
    for (int i = 0; i < kFftSize; ++i) {
      const long at = centre - kFftSize / 2 + i;
      const double sample = at >= 0 && at < frames ? mono[at] : 0.0;
      frame[i] = {sample * window[i], 0.0};
    }
    fft(frame);
    for (int k = 0; k < bins; ++k)
      magnitude[k] = std::abs(frame[k]) * scale;
    for (int row = 0; row < kSpectrumHeight; ++row) {
      double peak = 0.0;
      for (int k = firstBin[row]; k <= lastBin[row]; ++k)
        peak = std::max(peak, magnitude[k]);
      picture[static_cast<size_t>(row) * kPlotWidth + column] = toDb(peak);
    }
  }
  return picture;
}

// RMS in dB per 10 ms.
std::vector<double> loudness(const std::vector<float>& mono) {
  std::vector<double> levels;
  for (size_t start = 0; start + kRmsFrames <= mono.size(); start += kRmsFrames) {
    double sum = 0.0;
    for (size_t i = start; i < start + kRmsFrames; ++i)
      sum += double(mono[i]) * mono[i];
    levels.push_back(toDb(std::sqrt(sum / kRmsFrames)));
  }
  return levels;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

struct Rgb {
  double r, g, b;
};

// Dark to bright through violet, red and orange; t is clamped to 0..1.
uint32_t heat(double t) {
  static const Rgb kStops[] = {{0.0, 0.0, 0.0},
                               {0.16, 0.04, 0.35},
                               {0.70, 0.12, 0.33},
                               {0.98, 0.55, 0.08},
                               {1.0, 0.98, 0.78}};
  constexpr int kLast = sizeof(kStops) / sizeof(kStops[0]) - 1;
  t = std::min(1.0, std::max(0.0, t)) * kLast;
  const int i = std::min(static_cast<int>(t), kLast - 1);
  const double f = t - i;
  auto channel = [f](double a, double b) {
    constexpr double kFull = 255.0;
    return static_cast<uint32_t>((a + (b - a) * f) * kFull + 0.5);
  };
  const Rgb& a = kStops[i];
  const Rgb& b = kStops[i + 1];
  return 0xFF000000u | channel(a.r, b.r) << 16 | channel(a.g, b.g) << 8 | channel(a.b, b.b);
}

void setColour(cairo_t* cr, double r, double g, double b) {
  cairo_set_source_rgb(cr, r, g, b);
}

class Sheet {
 public:
  explicit Sheet(int programs)
      : rows_((programs + kColumns - 1) / kColumns),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kColumns * kCellWidth,
                                            kTitleHeight + rows_ * kCellHeight)),
        cr_(cairo_create(surface_)) {
    setColour(cr_, 0.10, 0.10, 0.12);
    cairo_paint(cr_);
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  ~Sheet() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  void title(const std::string& text) {
    setColour(cr_, 0.92, 0.92, 0.92);
    cairo_set_font_size(cr_, kTitleFontSize);
    cairo_move_to(cr_, kMargin * 2, kTitleHeight - kTitleFontSize + kMargin);
    cairo_show_text(cr_, text.c_str());
  }

  // The frame and label of a cell; an empty name leaves the cell empty.
  void cell(int program, const std::string& name) {
    const double left = cellLeft(program);
    const double top = cellTop(program);
    setColour(cr_, 0.16, 0.16, 0.19);
    cairo_rectangle(cr_, left + 1, top + 1, kCellWidth - 2, kCellHeight - 2);
    cairo_fill(cr_);
    cairo_set_font_size(cr_, kFontSize);
    const std::string label = std::to_string(program) + "  " + (name.empty() ? "(empty)" : name);
    if (name.empty()) {
      setColour(cr_, 0.45, 0.45, 0.45);
    } else {
      setColour(cr_, 0.95, 0.95, 0.95);
    }
    cairo_move_to(cr_, left + kMargin, top + kMargin + kFontSize);
    cairo_show_text(cr_, label.c_str());
  }

  // The keys played, at the right of the cell's label.
  void notes(int program, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_set_font_size(cr_, kFontSize);
    cairo_text_extents(cr_, text.c_str(), &extents);
    setColour(cr_, 0.6, 0.6, 0.65);
    cairo_move_to(cr_, cellLeft(program) + kCellWidth - kMargin - extents.x_advance,
                  cellTop(program) + kMargin + kFontSize);
    cairo_show_text(cr_, text.c_str());
  }

  void spectrum(int program, const std::vector<double>& picture) {
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const int left = cellLeft(program) + kMargin;
    const int top = plotTop(program);
    for (int row = 0; row < kSpectrumHeight; ++row) {
      auto* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(top + row) * stride);
      for (int column = 0; column < kPlotWidth; ++column) {
        const double db = picture[static_cast<size_t>(row) * kPlotWidth + column];
        line[left + column] = heat((db - kFloorDb) / -kFloorDb);
      }
    }
    cairo_surface_mark_dirty(surface_);
    releaseMark(program, top, kSpectrumHeight);
    // Ticks at the left edge where each decade begins, for reading the log axis.
    cairo_set_source_rgba(cr_, 1.0, 1.0, 1.0, 0.6);
    for (double hz : kTickHz) {
      const double y =
          top + kSpectrumHeight -
          kSpectrumHeight * std::log(hz / kLowestHz) / std::log(kHighestHz / kLowestHz);
      cairo_move_to(cr_, left, std::floor(y) + 0.5);
      cairo_line_to(cr_, left + kTickLength, std::floor(y) + 0.5);
    }
    cairo_stroke(cr_);
  }

  void envelope(int program, const std::vector<double>& levels) {
    const double left = cellLeft(program) + kMargin;
    const double top = plotTop(program) + kSpectrumHeight + kStripGap;
    setColour(cr_, 0.05, 0.05, 0.06);
    cairo_rectangle(cr_, left, top, kPlotWidth, kStripHeight);
    cairo_fill(cr_);
    releaseMark(program, static_cast<int>(top), kStripHeight);
    if (levels.empty()) return;
    cairo_save(cr_);
    cairo_rectangle(cr_, left, top, kPlotWidth, kStripHeight);
    cairo_clip(cr_);
    const double step = static_cast<double>(kPlotWidth) / levels.size();
    for (size_t i = 0; i < levels.size(); ++i) {
      const double t = std::min(1.0, std::max(0.0, (levels[i] - kRmsFloorDb) / -kRmsFloorDb));
      const double x = left + (i + 0.5) * step;
      const double y = top + kStripHeight - 1 - t * (kStripHeight - 2);
      if (i == 0) {
        cairo_move_to(cr_, x, y);
      } else {
        cairo_line_to(cr_, x, y);
      }
    }
    setColour(cr_, 0.45, 0.95, 0.55);
    cairo_set_line_width(cr_, 1.2);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }

  // Writes the PNG to a new file that takes path's name once it is whole.
  bool save(const std::string& path, std::string& error) {
    cairo_surface_flush(surface_);
    FileReplacement file;
    if (!file.begin(path.c_str())) {
      error = path + ": cannot write: " + std::strerror(errno);
      return false;
    }
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface_,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
          return static_cast<FileReplacement*>(closure)->write(bytes, length)
                     ? CAIRO_STATUS_SUCCESS
                     : CAIRO_STATUS_WRITE_ERROR;
        },
        &file);
    if (status != CAIRO_STATUS_SUCCESS) {
      error = path + ": cannot write: " + cairo_status_to_string(status);
      return false;
    }
    if (file.commit() != FileReplacement::Replaced) {
      error = path + ": cannot write: " + std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  static int cellLeft(int program) { return (program % kColumns) * kCellWidth; }
  static int cellTop(int program) { return kTitleHeight + (program / kColumns) * kCellHeight; }
  static int plotTop(int program) { return cellTop(program) + kMargin + kLabelHeight; }

  // A thin line where the key is let go.
  void releaseMark(int program, int top, int height) {
    const double x = cellLeft(program) + kMargin +
                     std::floor(kPlotWidth * kHoldSeconds / (kHoldSeconds + kTailSeconds)) + 0.5;
    cairo_set_source_rgba(cr_, 1.0, 1.0, 1.0, 0.35);
    cairo_set_line_width(cr_, 1.0);
    cairo_move_to(cr_, x, top);
    cairo_line_to(cr_, x, top + height);
    cairo_stroke(cr_);
  }

  int rows_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// ---------------------------------------------------------------------------------------------
// Rendering.

struct Sound {
  std::vector<float> left, right;
};

// One program in an effect of its own, so that no tail of the one before reaches it.
bool renderProgram(const PluginModule& module, int program, const std::vector<uint8_t>& notes,
                   Sound& sound, std::string& error) {
  HostedEffect host(module);
  if (!host.ok()) {
    error = host.error();
    return false;
  }
  host.start(static_cast<float>(kSampleRate), kBlockFrames);
  host.setProgram(program);
  sound.left.assign(kSoundFrames, 0.0f);
  sound.right.assign(kSoundFrames, 0.0f);

  std::vector<MidiMessage> messages;
  for (uint8_t note : notes)
    messages.push_back({0, kNoteOn, note, kVelocity});
  host.sendMidi(messages);
  host.renderStereo(sound.left.data(), sound.right.data(), kHoldFrames, kBlockFrames);
  for (MidiMessage& message : messages)
    message.status = kNoteOff;
  host.sendMidi(messages);
  host.renderStereo(sound.left.data() + kHoldFrames, sound.right.data() + kHoldFrames, kTailFrames,
                    kBlockFrames);
  return true;
}

std::string modulePathFor(const Options& options) {
  return options.modulePath.empty() ? findModule() : options.modulePath;
}

std::string describeNotes(const std::vector<uint8_t>& notes) {
  std::string text;
  for (uint8_t note : notes)
    text += (text.empty() ? "" : "+") + std::to_string(note);
  return text;
}

int run(const Options& options) {
  const std::string modulePath = modulePathFor(options);
  if (modulePath.empty()) {
    std::string places;
    for (const std::string& candidate : moduleCandidates()) {
      places += (places.empty() ? "" : ", ") + candidate;
    }
    fail(std::string("cannot find ") + kModuleName + " (looked for " + places +
         "); name it with --plugin");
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

  PluginModule module(modulePath);
  if (!module.ok()) {
    fail("cannot load the plug-in: " + module.error());
    return kExitFailure;
  }
  std::vector<std::string> names;
  {
    HostedEffect probe(module);
    if (!probe.ok()) {
      fail(modulePath + ": " + probe.error());
      return kExitFailure;
    }
    if (probe.effect()->numOutputs < 1 || probe.effect()->processReplacing == nullptr) {
      fail(modulePath + ": the effect has no outputs to render");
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
  catchStopSignals();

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
    if (gStopSignal != 0) return kExitSignalBase + gStopSignal;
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
  if (gStopSignal != 0) return kExitSignalBase + gStopSignal;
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
  Options options;
  const int parsed = parseOptions(argc, argv, options);
  if (parsed >= 0) return parsed;
  const int result = run(options);
  releaseFontCaches();
  return result;
}
