// The families by name prefix and the keys each plays, and the render of one program through the
// module's effect record, by the render tool's own block loop.
#include "tools/bank_sheet/program_sound.h"

#include <algorithm>
#include <cstring>

#include "engine/midi_channel.h"
#include "tools/render/frame_sink.h"
#include "tools/render/progress.h"
#include "tools/render/render_loop.h"
#include "tools/render/timeline.h"

namespace {

// The sound kept as two channels, as the analysis and the audition file take it.
class SoundSink final : public FrameSink {
 public:
  explicit SoundSink(Sound& sound) : sound_(sound) {}
  bool write(const float* interleaved, int64_t frames, std::string& /*error*/) override {
    for (int64_t i = 0; i < frames; ++i) {
      sound_.left.push_back(interleaved[kOutputChannels * i]);
      sound_.right.push_back(interleaved[kOutputChannels * i + 1]);
    }
    return true;
  }

 private:
  Sound& sound_;
};

struct Family {
  const char* prefix;
  const std::vector<uint8_t>& notes;
};

const std::vector<uint8_t> kLowC = {36};
const std::vector<uint8_t> kTenorC = {48};
const std::vector<uint8_t> kMiddleC = {60};
const std::vector<uint8_t> kMiddleE = {64};
const std::vector<uint8_t> kMiddleG = {67};
const std::vector<uint8_t> kHighC = {72};
const std::vector<uint8_t> kCMajorTriad = {60, 64, 67};

const Family kFamilies[] = {
    {"Bass", kLowC},         {"Pad", kCMajorTriad},   {"Strings", kCMajorTriad},
    {"Organ", kCMajorTriad}, {"Brass", kCMajorTriad}, {"Lead", kMiddleG},
    {"Sequence", kMiddleC},  {"Keys", kMiddleC},      {"A.Piano", kMiddleC},
    {"E.Piano", kMiddleC},   {"A.Guitar", kMiddleE},  {"E.Guitar", kMiddleE},
    {"Bell", kHighC},        {"Drum", kTenorC},
};

}  // namespace

std::vector<uint8_t> notesFor(const std::string& name) {
  for (const Family& family : kFamilies) {
    if (name.compare(0, std::strlen(family.prefix), family.prefix) == 0) return family.notes;
  }
  return kMiddleC;
}

std::string describeNotes(const std::vector<uint8_t>& notes) {
  std::string text;
  for (uint8_t note : notes)
    text += (text.empty() ? "" : "+") + std::to_string(note);
  return text;
}

bool renderProgram(const PluginModule& module, const std::string& modulePath, int program,
                   const std::vector<uint8_t>& notes, Sound& sound, std::string& error) {
  HostedEffect host(module);
  if (!host.ok()) {
    error = host.error();
    return false;
  }
  host.start(static_cast<float>(kSampleRate), kBlockFrames);
  host.setProgram(program);

  Timeline timeline;
  for (uint8_t note : notes)
    timeline.messages.push_back({0, {0, kNoteOn, note, kVelocity}});
  for (uint8_t note : notes)
    timeline.messages.push_back({kHoldFrames, {0, kNoteOff, note, 0}});
  endWhenSilent(timeline, kSampleRate, kLongestRelease);

  sound = Sound{};
  sound.left.reserve(static_cast<size_t>(timeline.frames));
  sound.right.reserve(static_cast<size_t>(timeline.frames));
  SoundSink sink(sound);
  // No bar for a sound of a few seconds: the line printed for each program shows the progress.
  ProgressBar noBar("", 0);
  const RenderRun run{host, modulePath, kSampleRate, kBlockFrames};
  RenderedSound rendered;
  if (!renderTimeline(run, timeline, sink, noBar, rendered, error)) return false;
  sound.stillSounding = rendered.stillSounding;

  // The silence that ended the render is no part of the sound.
  size_t length = sound.left.size();
  while (length > static_cast<size_t>(kHoldFrames) && sound.left[length - 1] == 0.0f &&
         sound.right[length - 1] == 0.0f) {
    --length;
  }
  sound.left.resize(length);
  sound.right.resize(length);
  return true;
}
