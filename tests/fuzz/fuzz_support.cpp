// The shared pieces of the fuzz targets; the VST 2 half is compiled only into targets that load
// that module.
#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/patch_bounds.h"

#if defined(KESTRUNE_MODULE)
#include "tools/host/vst_host.h"
#endif

void fuzzFailure(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

MemoryFile::MemoryFile() : fd_(memfd_create("kestrune-fuzz", MFD_CLOEXEC)) {
  if (fd_ < 0) fuzzFailure("memfd_create failed");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) close(fd_);
}

void MemoryFile::write(const uint8_t* data, size_t size) {
  if (ftruncate(fd_, 0) != 0) fuzzFailure("ftruncate failed");
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd_, data + done, size - done, off_t(done));
    if (n <= 0) fuzzFailure("pwrite failed");
    done += size_t(n);
  }
}

void checkSamples(const float* left, const float* right, size_t count, double rate) {
  const float loudest = loudestSample(float(rate));
  for (size_t i = 0; i < count; ++i) {
    FUZZ_CHECK(std::isfinite(left[i]) && std::isfinite(right[i]));
    FUZZ_CHECK(std::fabs(left[i]) <= loudest && std::fabs(right[i]) <= loudest);
  }
}

void playTwice(const uint8_t* data, size_t size, void (*play)(const uint8_t*, size_t, Trace&)) {
  Trace first, second;
  play(data, size, first);
  play(data, size, second);
  FUZZ_CHECK(first.size() == second.size());
  // Bit for bit: the same input has to give the same numbers, signs of zero included.
  FUZZ_CHECK(first.empty() ||
             std::memcmp(first.data(), second.data(), first.size() * sizeof(float)) == 0);
}

#if defined(KESTRUNE_MODULE)

namespace {

const PluginModule& module() {
  static const PluginModule loaded(KESTRUNE_MODULE);
  if (!loaded.ok()) fuzzFailure(loaded.error().c_str());
  return loaded;
}

}  // namespace

// Loaded before the first input, so that libFuzzer counts the module's coverage from the start.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  module();
  return 0;
}

std::unique_ptr<HostedEffect> startEffect(float rate, int32_t blockSize) {
  auto effect = std::make_unique<HostedEffect>(module());
  if (!effect->ok()) fuzzFailure(effect->error().c_str());
  effect->start(rate, blockSize);
  return effect;
}

void renderChecked(HostedEffect& effect, int32_t frames, Trace& trace, bool suspended) {
  const size_t length = frames > 0 ? size_t(frames) : 0;
  // Exactly the frames asked for, on the heap, where a write past them is seen. Not a number
  // marks what the instance has to replace.
  const float mark = suspended ? 0.0f : std::nanf("");
  std::vector<float> left(length, mark), right(length, mark);
  float* outputs[2] = {left.data(), right.data()};
  effect.process(outputs, frames);
  checkSamples(left.data(), right.data(), length, effect.timeInfo().sampleRate);
  trace.insert(trace.end(), left.begin(), left.end());
  trace.insert(trace.end(), right.begin(), right.end());
}

std::vector<uint8_t> chunkOf(HostedEffect& effect) {
  void* data = nullptr;
  const intptr_t size = effect.dispatch(effGetChunk, 0, 0, &data);
  FUZZ_CHECK(size >= 0 && (size == 0 || data != nullptr));
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

void sendMidi(HostedEffect& effect, uint8_t status, uint8_t data1, uint8_t data2) {
  const MidiMessage message{0, status, data1, data2};
  effect.sendMidi(&message, 1);
}

std::string textRequest(HostedEffect& effect, int32_t opcode, int32_t index, size_t room) {
  std::unique_ptr<char[]> text(new char[room]);
  std::memset(text.get(), 0x7F, room);
  effect.dispatch(opcode, index, 0, text.get());
  FUZZ_CHECK(strnlen(text.get(), room) < room);
  return std::string(text.get());
}

void checkParameters(HostedEffect& effect, Trace& trace) {
  AEffect* record = effect.effect();
  // The interface's texts hold this many characters and their terminator.
  constexpr size_t kParamRoom = kVstMaxParamStrLen + 1;
  for (int32_t i = 0; i < record->numParams; ++i) {
    const float value = record->getParameter(record, i);
    FUZZ_CHECK(!std::isnan(value));
    trace.push_back(value);
    textRequest(effect, effGetParamDisplay, i, kParamRoom);
    textRequest(effect, effGetParamName, i, kParamRoom);
    textRequest(effect, effGetParamLabel, i, kParamRoom);
  }
}

#endif
