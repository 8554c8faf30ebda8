// Writing the rendered sound: the file type chosen by the output's extension, the bit depth
// checked against it, and a file that appears under its name only when it is complete.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "tools/render/frame_sink.h"
#include "tools/render/stop_signals.h"

struct OutputFormat {
  int sndfileFormat = 0;
  const char* description = "";  // e.g. "WAV, 24-bit"
  bool integerSamples = false;   // samples beyond full scale are clipped
  int bytesPerSample = 0;        // 0: compressed
};

// The format for path's extension (.wav, .flac or .ogg, any case) and bits (16, 24, 32 or 0
// for the type's default). On failure answers false with error naming the path.
bool chooseOutputFormat(const std::string& path, int bits, OutputFormat& format,
                        std::string& error);

// Writes into a new file beside the target that takes the output's name on commit
// (FileReplacement), so that a failure or an interruption leaves no partial file under the output
// name. Dropping an uncommitted writer removes the new file.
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
  std::string path_;
  StopSafeReplacement replacement_;
  SNDFILE* file_ = nullptr;
};
