// Output files through libsndfile: WAV (16 or 24-bit integer, 32-bit float), FLAC (16 or 24-bit)
// and Ogg Vorbis. libsndfile writes no WAV into a pipe, so the stream's header is written here and
// libsndfile converts the samples behind it as headerless data.
#include "tools/render/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// A WAV file counts its data in 32 bits; room is left for the header chunks libsndfile writes.
constexpr int64_t kLargestWavData = 0xFFFFFFFFll - 0x10000;

// The stream's header: RIFF, the format chunk, for float samples the fact chunk with the frame
// count, then the data chunk's header. A length not known yet is written as the largest there is.
constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;
constexpr uint16_t kWavInteger = 1;
constexpr uint16_t kWavFloat = 3;
constexpr uint32_t kFormatChunkBytes = 16;
constexpr uint32_t kFactChunkBytes = 4;
constexpr int64_t kRiffLengthAt = 4;
constexpr int64_t kRiffCountedFrom = 8;
constexpr int64_t kFactFramesAt = 44;
constexpr int64_t kLengthBytes = 4;
constexpr int kBitsPerByte = 8;

std::string lowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// An existing folder, or a name that can only be one ("out/", "..").
bool namesFolder(const std::string& path) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return true;
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() || name == "." || name == "..";
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> kBitsPerByte));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFFu);
  put16(out, value >> (2 * kBitsPerByte));
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

std::vector<uint8_t> streamHeader(bool floatSamples, int sampleRate, int channels,
                                  int bytesPerSample) {
  const auto frameBytes = static_cast<uint32_t>(channels * bytesPerSample);
  std::vector<uint8_t> header;
  putTag(header, "RIFF");
  put32(header, kUnknownLength);
  putTag(header, "WAVE");
  putTag(header, "fmt ");
  put32(header, kFormatChunkBytes);
  put16(header, floatSamples ? kWavFloat : kWavInteger);
  put16(header, static_cast<uint32_t>(channels));
  put32(header, static_cast<uint32_t>(sampleRate));
  put32(header, static_cast<uint32_t>(sampleRate) * frameBytes);
  put16(header, frameBytes);
  put16(header, static_cast<uint32_t>(bytesPerSample * kBitsPerByte));
  if (floatSamples) {
    putTag(header, "fact");
    put32(header, kFactChunkBytes);
    put32(header, kUnknownLength);
  }
  putTag(header, "data");
  put32(header, kUnknownLength);
  return header;
}

bool writeAt(int fd, int64_t at, uint32_t value) {
  std::vector<uint8_t> bytes;
  put32(bytes, value);
  return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace

bool chooseOutputFormat(const std::string& path, int bits, OutputFormat& format,
                        std::string& error) {
  const bool toStandardOutput = path == kStandardOutput;
  if (!toStandardOutput && namesFolder(path)) {
    error = path + ": names a folder, not a file; add the file's name, e.g. " +
            (std::filesystem::path(path) / "out.wav").string();
    return false;
  }
  const std::string extension = toStandardOutput ? ".wav" : lowerExtension(path);
  if (extension == ".wav") {
    if (bits == 16) {
      format = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV, 16-bit", true, 2};
    } else if (bits == 24) {
      format = {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "WAV, 24-bit", true, 3};
    } else {
      format = {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV, 32-bit float", false, 4};
    }
  } else if (extension == ".flac") {
    if (bits == 32) {
      error = path + ": FLAC holds 16 or 24-bit samples, not 32-bit floating point";
      return false;
    }
    if (bits == 16) {
      format = {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC, 16-bit", true, 0};
    } else {
      format = {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC, 24-bit", true, 0};
    }
  } else if (extension == ".ogg") {
    if (bits != 0) {
      error = path + ": Ogg Vorbis has no bit depth; leave out --bits";
      return false;
    }
    format = {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis", false, 0};
  } else {
    error = path + ": unknown output type " +
            (extension.empty() ? std::string("(no extension)") : "'" + extension + "'") +
            "; name the file .wav, .flac or .ogg";
    return false;
  }
  return true;
}

bool AudioFileWriter::open(const std::string& path, const OutputFormat& format, int sampleRate,
                           int channels, int64_t frames, std::string& error) {
  abandon();
  streaming_ = path == kStandardOutput;
  path_ = streaming_ ? std::string("standard output") : path;
  if (format.bytesPerSample > 0 &&
      frames > kLargestWavData / (int64_t{channels} * format.bytesPerSample)) {
    error = path_ + ": " + std::to_string(frames / sampleRate / 60) +
            " minutes is more than a WAV file holds; write .flac or .ogg, or use fewer bits";
    return false;
  }
  if (streaming_) return openStream(format, sampleRate, channels, error);
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    error = path + ": is a folder, not a file name";
    return false;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format.sndfileFormat;
  if (sf_format_check(&info) == 0) {
    error = path + ": this libsndfile cannot write " + format.description + " at " +
            std::to_string(sampleRate) + " Hz";
    return false;
  }

  if (!replacement_.begin(path.c_str())) {
    error = path + ": cannot create a file there: " + std::strerror(errno);
    return false;
  }
  // The descriptor stays the replacement's, so that commit can flush it to the disk before the
  // rename.
  file_ = sf_open_fd(replacement_.descriptor(), SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    error = path + ": " + sf_strerror(nullptr);
    abandon();
    return false;
  }
  // Integer samples beyond full scale would otherwise wrap around to the opposite sign.
  if (format.integerSamples) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool AudioFileWriter::openStream(const OutputFormat& format, int sampleRate, int channels,
                                 std::string& error) {
  stream_ = Stream{};
  stream_.floatSamples = !format.integerSamples;
  // Sent into a file, the stream can be given its true lengths at the end; not where every write
  // lands at the end of the file whatever the position.
  const off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (at >= 0 && flags >= 0 && (flags & O_APPEND) == 0) stream_.headerAt = at;

  const std::vector<uint8_t> header =
      streamHeader(stream_.floatSamples, sampleRate, channels, format.bytesPerSample);
  if (!writeFully(STDOUT_FILENO, header.data(), header.size())) {
    error = path_ + ": writing failed: " + std::strerror(errno);
    return false;
  }
  stream_.written = static_cast<int64_t>(header.size());
  stream_.headerBytes = stream_.written;
  stream_.frameBytes = channels * format.bytesPerSample;

  static SF_VIRTUAL_IO output = {
      [](void* stream) -> sf_count_t { return static_cast<Stream*>(stream)->written; },
      [](sf_count_t offset, int whence, void* stream) -> sf_count_t {
        // Only where it already is.
        const int64_t here = static_cast<Stream*>(stream)->written;
        return (whence == SEEK_CUR && offset == 0) || (whence == SEEK_SET && offset == here) ? here
                                                                                             : -1;
      },
      [](void* /*bytes*/, sf_count_t /*count*/, void* /*stream*/) -> sf_count_t { return 0; },
      [](const void* bytes, sf_count_t count, void* stream) -> sf_count_t {
        auto* state = static_cast<Stream*>(stream);
        if (!writeFully(STDOUT_FILENO, bytes, static_cast<size_t>(count))) {
          state->error = errno;
          return 0;
        }
        state->written += count;
        return count;
      },
      [](void* stream) -> sf_count_t { return static_cast<Stream*>(stream)->written; },
  };
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | (format.sndfileFormat & SF_FORMAT_SUBMASK);
  file_ = sf_open_virtual(&output, SFM_WRITE, &info, &stream_);
  if (file_ == nullptr) {
    error = path_ + ": " + sf_strerror(nullptr);
    return false;
  }
  if (format.integerSamples) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

bool AudioFileWriter::write(const float* interleaved, int64_t frames, std::string& error) {
  if (file_ == nullptr) {
    error = path_ + ": the file is not open";
    return false;
  }
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    error = path_ + ": writing failed: " +
            (streaming_ && stream_.error != 0 ? std::strerror(stream_.error) : sf_strerror(file_));
    abandon();
    return false;
  }
  return true;
}

bool AudioFileWriter::commit(std::string& error) {
  if (file_ == nullptr) {
    error = path_ + ": the file is not open";
    return false;
  }
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (closed != 0 || stream_.error != 0) {
    error = path_ + ": writing failed: " +
            (stream_.error != 0 ? std::strerror(stream_.error) : sf_error_number(closed));
    abandon();
    return false;
  }
  if (streaming_) {
    finishStream();
    return true;
  }
  switch (replacement_.commit()) {
    case FileReplacement::Replaced:
      return true;
    case FileReplacement::NotWritten:
      error = path_ + ": writing failed: " + std::strerror(errno);
      return false;
    case FileReplacement::NotMoved:
      error = path_ + ": cannot move the finished file into place: " + std::strerror(errno);
      return false;
  }
  return false;
}

void AudioFileWriter::finishStream() {
  const int64_t riffBytes = stream_.written - kRiffCountedFrom;
  if (stream_.headerAt < 0 || riffBytes > int64_t{kUnknownLength}) return;
  // Lengths that cannot be written leave a stream, which readers take as well.
  const int64_t dataBytes = stream_.written - stream_.headerBytes;
  const int64_t start = stream_.headerAt;
  const bool lengths =
      writeAt(STDOUT_FILENO, start + kRiffLengthAt, static_cast<uint32_t>(riffBytes)) &&
      writeAt(STDOUT_FILENO, start + stream_.headerBytes - kLengthBytes,
              static_cast<uint32_t>(dataBytes));
  if (lengths && stream_.floatSamples) {
    writeAt(STDOUT_FILENO, start + kFactFramesAt,
            static_cast<uint32_t>(dataBytes / stream_.frameBytes));
  }
}

void AudioFileWriter::abandon() {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  replacement_.abandon();
}
