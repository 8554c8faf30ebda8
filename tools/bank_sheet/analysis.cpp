// Hann-windowed transforms, one a column of the plot, each row the loudest bin of its band; and
// the RMS of consecutive 10 ms pieces.
#include "tools/bank_sheet/analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "tools/bank_sheet/fft.h"
#include "tools/bank_sheet/program_sound.h"

namespace {

constexpr int kFftLog2 = 11;
constexpr int kFftSize = 1 << kFftLog2;
static_assert(kRmsFrames * 100 == kSampleRate, "the loudness is shown in 10 ms steps");
constexpr double kDecibelsPerDecade = 20.0;

}  // namespace

double toDb(double amplitude) {
  constexpr double kTiny = 1e-12;
  return kDecibelsPerDecade * std::log10(amplitude + kTiny);
}

std::vector<double> spectrogram(const std::vector<float>& mono, long spanFrames) {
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
    const long centre = (2L * column + 1) * spanFrames / (2L * kPlotWidth);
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
