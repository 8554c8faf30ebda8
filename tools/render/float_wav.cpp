// The RIFF layout by hand: little-endian fields, chunks padded to even lengths, the fact chunk
// that non-integer formats carry. Other chunks a reader meets are skipped.
#include "tools/render/float_wav.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "persist/file_replacement.h"

namespace {

constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint16_t kBitsPerSample = 32;
constexpr uint32_t kBytesPerSample = kBitsPerSample / 8;
constexpr uint32_t kFormatChunkBytes = 16;
constexpr uint32_t kFactChunkBytes = 4;
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kRiffTypeBytes = 4;
// Fields of the format chunk by their place in it; the extensible kind adds its sub-format code.
constexpr size_t kChannelsAt = 2;
constexpr size_t kRateAt = 4;
constexpr size_t kBitsAt = 14;
constexpr size_t kSubFormatAt = 24;
constexpr uint64_t kLargestRiff = 0xFFFFFFFFull;

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

uint16_t get16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t get32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

bool writeFloatWav(const std::string& path, const FloatWav& wav, std::string& error) {
  if (wav.channels <= 0 || wav.sampleRate <= 0 || wav.samples.size() % size_t(wav.channels) != 0) {
    error = path + ": no whole frames to write";
    return false;
  }
  const uint64_t dataBytes = uint64_t{wav.samples.size()} * kBytesPerSample;
  const uint64_t riffBytes = kRiffTypeBytes + kChunkHeaderBytes + kFormatChunkBytes +
                             kChunkHeaderBytes + kFactChunkBytes + kChunkHeaderBytes + dataBytes;
  if (riffBytes > kLargestRiff) {
    error = path + ": more than a WAV file holds";
    return false;
  }
  const auto channels = static_cast<uint16_t>(wav.channels);
  const auto rate = static_cast<uint32_t>(wav.sampleRate);
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(riffBytes + kChunkHeaderBytes));
  putTag(bytes, "RIFF");
  put32(bytes, static_cast<uint32_t>(riffBytes));
  putTag(bytes, "WAVE");
  putTag(bytes, "fmt ");
  put32(bytes, kFormatChunkBytes);
  put16(bytes, kFormatFloat);
  put16(bytes, channels);
  put32(bytes, rate);
  put32(bytes, rate * channels * kBytesPerSample);
  put16(bytes, static_cast<uint16_t>(channels * kBytesPerSample));
  put16(bytes, kBitsPerSample);
  putTag(bytes, "fact");
  put32(bytes, kFactChunkBytes);
  put32(bytes, static_cast<uint32_t>(wav.samples.size() / channels));
  putTag(bytes, "data");
  put32(bytes, static_cast<uint32_t>(dataBytes));
  for (float sample : wav.samples) {
    uint32_t bits = 0;
    std::memcpy(&bits, &sample, sizeof bits);
    put32(bytes, bits);
  }

  FileReplacement file;
  if (!file.begin(path.c_str()) || !file.write(bytes.data(), bytes.size())) {
    error = path + ": cannot write the file";
    return false;
  }
  switch (file.commit()) {
    case FileReplacement::Replaced:
      return true;
    case FileReplacement::NotWritten:
      error = path + ": cannot write the file";
      return false;
    case FileReplacement::NotMoved:
      error = path + ": cannot move the finished file into place: " + std::strerror(errno);
      return false;
  }
  return false;
}

bool readFloatWav(const std::string& path, FloatWav& wav, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be opened";
    return false;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  if (bytes.size() < kChunkHeaderBytes + kRiffTypeBytes ||
      std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = path + ": not a WAV file";
    return false;
  }
  bool haveFormat = false;
  size_t at = kChunkHeaderBytes + kRiffTypeBytes;
  while (at + kChunkHeaderBytes <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    const size_t length = get32(chunk + 4);
    const uint8_t* body = chunk + kChunkHeaderBytes;
    if (length > bytes.size() - at - kChunkHeaderBytes) {
      error = path + ": a chunk runs past the end of the file";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < kFormatChunkBytes) {
        error = path + ": the format chunk is too short";
        return false;
      }
      uint16_t format = get16(body);
      if (format == kFormatExtensible && length >= kSubFormatAt + 2) {
        format = get16(body + kSubFormatAt);
      }
      if (format != kFormatFloat || get16(body + kBitsAt) != kBitsPerSample) {
        error = path + ": holds no 32-bit floating-point samples";
        return false;
      }
      wav.channels = get16(body + kChannelsAt);
      wav.sampleRate = static_cast<int>(get32(body + kRateAt));
      haveFormat = wav.channels > 0;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        error = path + ": the samples come before their format";
        return false;
      }
      wav.samples.resize(length / kBytesPerSample);
      for (size_t i = 0; i < wav.samples.size(); ++i) {
        const uint32_t bits = get32(body + i * kBytesPerSample);
        std::memcpy(&wav.samples[i], &bits, sizeof bits);
      }
      return true;
    }
    at += kChunkHeaderBytes + length + (length & 1);
  }
  error = path + ": holds no samples";
  return false;
}
