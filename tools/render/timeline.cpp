// Turning times in seconds into frames at the render's sample rate, and where a render ends.
#include "tools/render/timeline.h"

#include <algorithm>

int64_t framesAt(double seconds, double sampleRate) {
  return static_cast<int64_t>(seconds * sampleRate + 0.5);
}

Timeline timelineFromSong(const MidiSong& song, double sampleRate, double tail) {
  Timeline timeline;
  timeline.messages.reserve(song.events.size());
  for (const MidiFileEvent& event : song.events) {
    timeline.messages.push_back(
        {framesAt(event.seconds, sampleRate), {0, event.status, event.data1, event.data2}});
  }
  timeline.frames = framesAt(song.lastEventSeconds + tail, sampleRate);
  return timeline;
}

void endWhenSilent(Timeline& timeline, double sampleRate, double longest) {
  timeline.quietAfter = timeline.messages.empty() ? 0 : timeline.messages.back().frame;
  timeline.silentEnding = std::max(framesAt(kSilentEnding, sampleRate), int64_t{1});
  timeline.frames = timeline.quietAfter + framesAt(longest, sampleRate);
}
