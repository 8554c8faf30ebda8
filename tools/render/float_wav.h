// WAV files of 32-bit floating-point samples, written and read without a sound-file library: the
// demo render on systems that have none, and comparing two renders sample by sample.
#pragma once

#include <string>
#include <vector>

struct FloatWav {
  int channels = 0;
  int sampleRate = 0;
  std::vector<float> samples;  // interleaved, channels per frame
};

// Writes the whole file beside path and moves it into place when complete, so that a failure
// leaves nothing under the name. On failure answers false with error naming the path.
bool writeFloatWav(const std::string& path, const FloatWav& wav, std::string& error);

// Reads a WAV file of 32-bit float samples, the plain or the extensible kind. On failure answers
// false with error naming the path and what is wrong.
bool readFloatWav(const std::string& path, FloatWav& wav, std::string& error);
