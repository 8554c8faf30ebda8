// What the VST 2 module renders, for the tests of the other doors to hold theirs against to the
// bit: stereo buffers, MIDI messages at their frames of a whole render, and the demo phrase as the
// render tool plays it. Blocks are kTestBlock frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/plugin_fixture.h"
#include "tools/render/timeline.h"

struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(size_t frames = 0) : left(frames), right(frames) {}
};

inline bool sameBits(const Stereo& a, const Stereo& b) {
  return a.left.size() == b.left.size() &&
         std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
         std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

inline float peakOf(const Stereo& s) {
  float peak = 0.0f;
  for (size_t i = 0; i < s.left.size(); ++i)
    peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
  return peak;
}

// One MIDI message at its frame of the whole render.
struct Timed {
  int64_t frame;
  uint8_t status, data1, data2;
};

// The messages rendered through the VST 2 module, from program (-1: the one it starts on).
inline Stereo renderVst(const std::vector<Timed>& messages, int64_t frames, int32_t program = -1) {
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, kTestBlock);
  if (program >= 0) fx.setProgram(program);
  Stereo out{size_t(frames)};
  size_t next = 0;
  for (int64_t begin = 0; begin < frames; begin += kTestBlock) {
    const int64_t end = std::min<int64_t>(begin + kTestBlock, frames);
    std::vector<MidiMessage> block;
    for (; next < messages.size() && messages[next].frame < end; ++next)
      block.push_back({int32_t(messages[next].frame - begin), messages[next].status,
                       messages[next].data1, messages[next].data2});
    if (!block.empty()) fx.sendMidi(block);
    fx.renderStereo(&out.left[size_t(begin)], &out.right[size_t(begin)], int32_t(end - begin),
                    kTestBlock);
  }
  return out;
}

// The timeline through the VST 2 module as the render tool plays it: programs between blocks,
// MIDI at offsets.
inline Stereo renderVstTimeline(const Timeline& timeline) {
  HostedEffect fx(pluginModule());
  fx.start(kTestRate, kTestBlock);
  Stereo out{size_t(timeline.frames)};
  size_t nextMessage = 0, nextProgram = 0;
  for (int64_t begin = 0; begin < timeline.frames; begin += kTestBlock) {
    const int64_t end = std::min<int64_t>(begin + kTestBlock, timeline.frames);
    for (; nextProgram < timeline.programs.size() && timeline.programs[nextProgram].frame < end;
         ++nextProgram)
      fx.setProgram(timeline.programs[nextProgram].program);
    std::vector<MidiMessage> block;
    for (; nextMessage < timeline.messages.size() && timeline.messages[nextMessage].frame < end;
         ++nextMessage) {
      MidiMessage m = timeline.messages[nextMessage].message;
      m.deltaFrames = int32_t(std::max<int64_t>(timeline.messages[nextMessage].frame - begin, 0));
      block.push_back(m);
    }
    if (!block.empty()) fx.sendMidi(block);
    fx.renderStereo(&out.left[size_t(begin)], &out.right[size_t(begin)], int32_t(end - begin),
                    kTestBlock);
  }
  return out;
}
