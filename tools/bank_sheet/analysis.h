// What the sheet shows of a program's sound: its spectrogram on a logarithmic frequency axis and
// its loudness over time, in decibels of a full-scale sine. Drawing them is the sheet's.
#pragma once

#include <vector>

constexpr double kLowestHz = 40.0;
constexpr double kHighestHz = 10000.0;
constexpr double kFloorDb = -96.0;  // spectrogram colours span kFloorDb..0 dB of a full-scale sine
constexpr double kRmsFloorDb = -60.0;  // the loudness strip spans kRmsFloorDb..0 dB
// The spectrogram's picture, one value for each pixel of a cell's plot.
constexpr int kPlotWidth = 192;
constexpr int kSpectrumHeight = 84;
constexpr int kRmsFrames = 441;  // 10 ms at the sheet's rate

double toDb(double amplitude);

// Level in dB of a full-scale sine for each pixel of a kPlotWidth x kSpectrumHeight picture,
// row 0 at the top (kHighestHz), on a logarithmic frequency axis. The columns span spanFrames,
// which may run past the sound's end into silence.
std::vector<double> spectrogram(const std::vector<float>& mono, long spanFrames);

// RMS in dB per 10 ms.
std::vector<double> loudness(const std::vector<float>& mono);
