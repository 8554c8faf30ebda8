// Output files through libsndfile: WAV (16 or 24-bit integer, 32-bit float), FLAC (16 or 24-bit)
// and Ogg Vorbis.
#include "tools/render/audio_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// A WAV file counts its data in 32 bits; room is left for the header chunks libsndfile writes.
constexpr int64_t kLargestWavData = 0xFFFFFFFFll - 0x10000;

std::string lowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

bool chooseOutputFormat(const std::string& path, int bits, OutputFormat& format,
                        std::string& error) {
  const std::string extension = lowerExtension(path);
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
  if (format.bytesPerSample > 0 &&
      frames > kLargestWavData / (int64_t{channels} * format.bytesPerSample)) {
    error = path + ": " + std::to_string(frames / sampleRate / 60) +
            " minutes is more than a WAV file holds; write .flac or .ogg, or use fewer bits";
    return false;
  }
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
  path_ = path;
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

bool AudioFileWriter::write(const float* interleaved, int64_t frames, std::string& error) {
  if (file_ == nullptr) {
    error = path_ + ": the file is not open";
    return false;
  }
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    error = path_ + ": writing failed: " + sf_strerror(file_);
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
  if (closed != 0) {
    error = path_ + ": writing failed: " + sf_error_number(closed);
    abandon();
    return false;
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

void AudioFileWriter::abandon() {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  replacement_.abandon();
}
