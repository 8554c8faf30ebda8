// Playing a timeline through a hosted instance block by block, as a host's audio thread does, and
// streaming each block into the output. Choosing what to play and where is for others.
#pragma once

#include <cstdint>
#include <string>

#include "tools/host/vst_host.h"
#include "tools/render/frame_sink.h"
#include "tools/render/progress.h"
#include "tools/render/timeline.h"

constexpr int kOutputChannels = 2;

struct RenderRun {
  HostedEffect& host;
  const std::string& modulePath;  // named in errors about what the plug-in produced
  double sampleRate;
  int32_t blockSize;
};

// What a render wrote, told before any encoder saw it.
struct RenderedSound {
  int64_t frames = 0;
  float peak = 0.0f;            // the largest magnitude of any sample
  int64_t beyondFullScale = 0;  // samples of a magnitude above 1, which integer samples clip
  bool stillSounding = false;   // waited for silence, but the frames ran out first
};

// What keeps host from being rendered (no instance made, or one without outputs), as a few words;
// empty when nothing does.
std::string whyNotRenderable(const HostedEffect& host);

// Renders timeline.frames frames into output, or fewer when the timeline ends in silence. Fails
// on a write error or a non-finite sample, with error naming the file or the plug-in; the caller
// then abandons the output.
bool renderTimeline(const RenderRun& run, const Timeline& timeline, FrameSink& output,
                    ProgressBar& progress, RenderedSound& sound, std::string& error);
