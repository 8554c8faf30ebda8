// What the fuzz targets share: the fault report, a file in memory that readers open by path, and
// for the plug-in targets the module loaded once and instances driven through their record with
// every rendered sample checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst/aeffect.h"

class HostedEffect;

// Reports a broken expectation and aborts, which libFuzzer records as a crash with its input.
[[noreturn]] void fuzzFailure(const char* what);
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : fuzzFailure(__FILE__ ": check failed: " #condition))

// A file without a place on disk: each write replaces its content, path() opens it afresh.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void write(const uint8_t* data, size_t size);
  const char* path() const { return path_.c_str(); }

 private:
  int fd_ = -1;
  std::string path_;
};

constexpr float kFuzzRate = 44100.0f;
constexpr int32_t kFuzzBlock = 128;

// A new instance from the module behind KESTRUNE_MODULE (loaded on first use, kept), started at
// the rate and block size given.
std::unique_ptr<HostedEffect> startEffect(float rate = kFuzzRate, int32_t blockSize = kFuzzBlock);

// Everything a run of a target rendered, in order. A second run of the same input on fresh
// instances must give the same: a difference means the sound depends on memory nobody set, or on
// what an earlier instance left behind.
using Trace = std::vector<float>;

// Every sample of the two channels finite and no louder than the engine can play at the rate,
// whatever patch was loaded and whatever was played.
void checkSamples(const float* left, const float* right, size_t count, double rate);

// processReplacing into two buffers of exactly frames samples, so that a write past them is
// caught. Unless the instance is suspended every sample must be written, and every sample written
// must pass checkSamples at the rate the host announced. The samples are appended to trace.
void renderChecked(HostedEffect& effect, int32_t frames, Trace& trace, bool suspended = false);

// Runs play twice on the input and checks that both traces agree.
void playTwice(const uint8_t* data, size_t size, void (*play)(const uint8_t*, size_t, Trace&));

// The chunk the instance hands out now, copied.
std::vector<uint8_t> chunkOf(HostedEffect& effect);

// Sends one MIDI message at offset 0.
void sendMidi(HostedEffect& effect, uint8_t status, uint8_t data1, uint8_t data2);

// Every parameter read, its texts fetched into buffers of the interface's size: values are
// numbers (appended to trace) and texts are terminated within their buffers.
void checkParameters(HostedEffect& effect, Trace& trace);

// A text request into a heap buffer of exactly room bytes; answers the text, checked to be
// terminated within it.
std::string textRequest(HostedEffect& effect, int32_t opcode, int32_t index, size_t room);
