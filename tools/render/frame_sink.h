// Where a render's blocks go: interleaved frames handed on in order, to a sound file or to memory.
// Which container, and what happens to the frames after, is the sink's own business.
#pragma once

#include <cstdint>
#include <string>

class FrameSink {
 public:
  // Takes frames interleaved frames. On failure answers false with error naming the destination.
  virtual bool write(const float* interleaved, int64_t frames, std::string& error) = 0;

 protected:
  ~FrameSink() = default;
};
