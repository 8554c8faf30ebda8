// The block loop: program changes before their block, the block's messages with their offsets
// in one event list, then the audio, checked and interleaved for the output.
#include "tools/render/render_loop.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The largest number of messages that fall into one block, so that every event list can be
// made ready before the first block.
size_t mostMessagesPerBlock(const Timeline& timeline, int32_t blockSize) {
  size_t most = 0;
  size_t first = 0;
  while (first < timeline.messages.size()) {
    const int64_t block = timeline.messages[first].frame / blockSize;
    size_t last = first;
    while (last < timeline.messages.size() && timeline.messages[last].frame / blockSize == block) {
      ++last;
    }
    most = std::max(most, last - first);
    first = last;
  }
  return most;
}

}  // namespace

std::string whyNotRenderable(const HostedEffect& host) {
  if (!host.ok()) return host.error();
  if (host.effect()->numOutputs < 1 || host.effect()->processReplacing == nullptr) {
    return "the effect has no outputs to render";
  }
  return {};
}

bool renderTimeline(const RenderRun& run, const Timeline& timeline, FrameSink& output,
                    ProgressBar& progress, RenderedSound& sound, std::string& error) {
  const auto blockFrames = static_cast<size_t>(run.blockSize);
  std::vector<float> left(blockFrames);
  std::vector<float> right(blockFrames);
  std::vector<float> interleaved(blockFrames * kOutputChannels);
  std::vector<MidiMessage> block;
  const size_t room = mostMessagesPerBlock(timeline, run.blockSize);
  block.reserve(room);
  run.host.reserveEvents(room);

  sound = RenderedSound{};
  bool ended = false;
  int64_t silentSince = 0;  // where the present run of exactly silent frames began
  size_t nextMessage = 0;
  size_t nextProgram = 0;
  for (int64_t begin = 0; begin < timeline.frames && !ended; begin += run.blockSize) {
    const int64_t end = std::min(begin + run.blockSize, timeline.frames);
    auto frames = static_cast<int32_t>(end - begin);
    // Program changes come from a host's user-interface thread, between blocks.
    while (nextProgram < timeline.programs.size() && timeline.programs[nextProgram].frame < end) {
      run.host.setProgram(timeline.programs[nextProgram].program);
      ++nextProgram;
    }
    block.clear();
    while (nextMessage < timeline.messages.size() && timeline.messages[nextMessage].frame < end) {
      MidiMessage message = timeline.messages[nextMessage].message;
      message.deltaFrames =
          static_cast<int32_t>(std::max(timeline.messages[nextMessage].frame - begin, int64_t{0}));
      block.push_back(message);
      ++nextMessage;
    }
    if (!block.empty()) run.host.sendMidi(block);

    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    run.host.renderStereo(left.data(), right.data(), frames, run.blockSize);
    for (int32_t i = 0; i < frames; ++i) {
      const float l = left[static_cast<size_t>(i)];
      const float r = right[static_cast<size_t>(i)];
      const int64_t frame = begin + i;
      if (!std::isfinite(l) || !std::isfinite(r)) {
        error = run.modulePath + ": the plug-in produced a non-finite sample at " +
                std::to_string(static_cast<double>(frame) / run.sampleRate) + " s; nothing written";
        return false;
      }
      sound.peak = std::max({sound.peak, std::fabs(l), std::fabs(r)});
      sound.beyondFullScale += (std::fabs(l) > 1.0f ? 1 : 0) + (std::fabs(r) > 1.0f ? 1 : 0);
      interleaved[static_cast<size_t>(i) * kOutputChannels] = l;
      interleaved[static_cast<size_t>(i) * kOutputChannels + 1] = r;
      if (l != 0.0f || r != 0.0f) {
        silentSince = frame + 1;
      } else if (timeline.silentEnding > 0 &&
                 frame + 1 - std::max(silentSince, timeline.quietAfter) >= timeline.silentEnding) {
        frames = i + 1;
        ended = true;
      }
    }
    if (!output.write(interleaved.data(), frames, error)) return false;
    sound.frames += frames;
    progress.update(begin + frames);
  }
  sound.stillSounding = timeline.silentEnding > 0 && !ended;
  return true;
}
