// Writing the rendered sound: the file type chosen by the output's extension, the bit depth
// checked against it, and a file that appears under its name only when it is complete; or a WAV
// stream on standard output.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/render/frame_sink.h"
#include "tools/render/stop_signals.h"

// The output name that means standard output.
constexpr const char* kStandardOutput = "-";

struct OutputFormat {
  int sndfileFormat = 0;
  const char* description = "";  // e.g. "WAV, 24-bit"
  bool integerSamples = false;   // samples beyond full scale are clipped
  int bytesPerSample = 0;        // 0: compressed
};

// The format for path's extension (.wav, .flac or .ogg, any case) and bits (16, 24, 32 or 0
// for the type's default); standard output takes WAV. On failure answers false with error naming
// the path.
bool chooseOutputFormat(const std::string& path, int bits, OutputFormat& format,
                        std::string& error);

// Writes into a new file beside the target that takes the output's name on commit
// (FileReplacement), so that a failure or an interruption leaves no partial file under the output
// name. Dropping an uncommitted writer removes the new file. To standard output it writes a WAV
// stream as it goes: its header gives the lengths as unknown, as pipes carry WAV, and has them
// put right on commit where the output can go back to them.
class AudioFileWriter final : public FrameSink {
 public:
  AudioFileWriter() = default;
  ~AudioFileWriter() { abandon(); }
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  // frames is the length to come, checked against what the file type can hold.
  bool open(const std::string& path, const OutputFormat& format, int sampleRate, int channels,
            int64_t frames, std::string& error);
  bool write(const float* interleaved, int64_t frames, std::string& error) override;
  bool commit(std::string& error);
  void abandon();

 private:
  // Standard output as libsndfile's file: written in order, never gone back over.
  struct Stream {
    int64_t written = 0;    // bytes, the header's included
    int64_t headerAt = -1;  // where the header lies, when it can be rewritten; else -1
    int64_t headerBytes = 0;
    int frameBytes = 0;
    int error = 0;  // errno of the write that failed
    bool floatSamples = false;
  };

  bool openStream(const OutputFormat& format, int sampleRate, int channels, std::string& error);
  void finishStream();

  std::string path_;  // as messages name it
  StopSafeReplacement replacement_;
  SNDFILE* file_ = nullptr;
  bool streaming_ = false;
  Stream stream_;
};
