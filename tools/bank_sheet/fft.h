// The Fourier transform the spectrogram is made with: radix 2, in place, in double precision.
#pragma once

#include <complex>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

// Transforms data, whose size is a power of two, in place.
void fft(std::vector<std::complex<double>>& data);
