// Loading, settling and timing inside the child. The plug-in is started as a host starts it and
// kept on the program it chooses for itself; its editor is never opened.
#include "tools/bench/measure.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/host/vst_host.h"

namespace {

// Played untimed and at the pace of real time before the notes start, so that work a plug-in
// leaves to its own threads after loading (a first patch, say) is done before the clock runs.
constexpr double kSettleSeconds = 0.5;
constexpr size_t kTextRoom = 256;  // plug-ins write past the lengths the interface allows
constexpr double kNanosecondsPerSecond = 1e9;

double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / kNanosecondsPerSecond;
}

void sleepUntil(double monotonicSeconds) {
  timespec until{};
  until.tv_sec = time_t(monotonicSeconds);
  until.tv_nsec = long((monotonicSeconds - double(until.tv_sec)) * kNanosecondsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void copyText(char (&to)[kInfoTextBytes], const char* from) {
  std::strncpy(to, from, kInfoTextBytes - 1);
  to[kInfoTextBytes - 1] = '\0';
}

void askText(HostedEffect& host, int32_t opcode, char (&to)[kInfoTextBytes]) {
  char text[kTextRoom] = {};
  host.dispatch(opcode, 0, 0, text);
  text[kTextRoom - 1] = '\0';
  copyText(to, text);
}

// An instance of the plug-in at path, or none with the reason sent to the parent. The module stays
// loaded until the child process ends: a plug-in's own threads may still run its code after the
// instance is closed, and unloading under them would crash what was measured.
std::unique_ptr<HostedEffect> openEffect(const std::string& path, ChildChannel& channel,
                                         const PluginModule** loaded = nullptr) {
  const PluginModule* module = new PluginModule(path);
  if (loaded != nullptr) *loaded = module;
  if (!module->ok()) {
    channel.refuse(module->error());
    return nullptr;
  }
  auto host = std::make_unique<HostedEffect>(*module);
  if (!host->ok()) {
    channel.refuse(host->error());
    return nullptr;
  }
  return host;
}

}  // namespace

void probePlugin(const std::string& path, ChildChannel& channel) {
  const PluginModule* module = nullptr;
  const std::unique_ptr<HostedEffect> opened = openEffect(path, channel, &module);
  if (!opened) return;
  HostedEffect& host = *opened;
  const AEffect* effect = host.effect();
  PluginInfo info{};
  askText(host, effGetEffectName, info.effectName);
  askText(host, effGetVendorString, info.vendor);
  askText(host, effGetProductString, info.product);
  info.flags = effect->flags;
  info.category = int32_t(host.dispatch(effGetPlugCategory));
  info.numInputs = effect->numInputs;
  info.numOutputs = effect->numOutputs;
  info.numPrograms = effect->numPrograms;
  info.numParams = effect->numParams;
  info.program = int32_t(host.dispatch(effGetProgram));
  info.vendorVersion = int32_t(host.dispatch(effGetVendorVersion));
  info.legacyEntry = module->usesLegacyEntry() ? 1 : 0;
  copyText(info.programName, host.programName().c_str());
  channel.sendResult(&info, sizeof info);
}

void measurePlugin(const std::string& path, const BenchCase& benchCase, double seconds,
                   ChildChannel& channel) {
  const std::unique_ptr<HostedEffect> opened = openEffect(path, channel);
  if (!opened) return;
  HostedEffect& host = *opened;
  const AEffect* effect = host.effect();
  if ((effect->flags & effFlagsIsSynth) == 0) {
    channel.refuse("not an instrument (effFlagsIsSynth is not set)");
    return;
  }
  if (effect->numOutputs <= 0 || effect->processReplacing == nullptr) {
    channel.refuse("has no outputs or no processReplacing");
    return;
  }

  const double rate = kBenchSampleRate;
  const int32_t block = benchCase.blockSize;
  const auto frames = static_cast<int64_t>(std::llround(seconds * rate));
  const std::vector<TimedMessage> messages = caseMessages(benchCase, rate, frames);
  host.setTransport(kBenchTempo, true);
  host.start(kBenchSampleRate, block);
  host.reserveEvents(std::max<size_t>(messages.size(), 1));
  std::vector<MidiMessage> blockMessages;
  blockMessages.reserve(messages.size());
  std::vector<float> left(size_t(block), 0.0f), right(size_t(block), 0.0f);

  const auto settleFrames = static_cast<int64_t>(std::llround(kSettleSeconds * rate));
  const double settleStart = clockSeconds(CLOCK_MONOTONIC);
  for (int64_t done = 0; done < settleFrames; done += block) {
    host.renderStereo(left.data(), right.data(), block, block);
    sleepUntil(settleStart + double(done + block) / rate);
  }

  Measurement result{};
  const int64_t lastSecondStart = frames - static_cast<int64_t>(rate);
  float peak = 0.0f, lastSecondPeak = 0.0f;
  int64_t nonFinite = 0;
  size_t next = 0;
  const int32_t timeRequestsBefore = host.hostCalls(audioMasterGetTime);
  const double wallStart = clockSeconds(CLOCK_MONOTONIC);
  const double processStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double threadStart = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
  for (int64_t done = 0; done < frames;) {
    const auto length = static_cast<int32_t>(std::min<int64_t>(block, frames - done));
    blockMessages.clear();
    for (; next < messages.size() && messages[next].frame < done + length; ++next) {
      MidiMessage message = messages[next].message;
      message.deltaFrames = static_cast<int32_t>(messages[next].frame - done);
      blockMessages.push_back(message);
    }
    if (!blockMessages.empty()) host.sendMidi(blockMessages);
    host.renderStereo(left.data(), right.data(), length, length);
    // A host's output meter, the same few operations a sample for every plug-in.
    float blockPeak = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
      const float l = left[size_t(i)], r = right[size_t(i)];
      if (!std::isfinite(l) || !std::isfinite(r)) {
        ++nonFinite;
        continue;
      }
      blockPeak = std::max({blockPeak, std::fabs(l), std::fabs(r)});
    }
    peak = std::max(peak, blockPeak);
    if (done + length > lastSecondStart) lastSecondPeak = std::max(lastSecondPeak, blockPeak);
    done += length;
  }
  result.threadCpuSeconds = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
  result.processCpuSeconds = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  result.wallSeconds = clockSeconds(CLOCK_MONOTONIC) - wallStart;
  result.audioSeconds = double(frames) / rate;
  result.peak = peak;
  result.lastSecondPeak = lastSecondPeak;
  result.nonFiniteSamples = nonFinite;
  result.timeRequests = host.hostCalls(audioMasterGetTime) - timeRequestsBefore;
  channel.sendResult(&result, sizeof result);
  // The host's destructor now suspends and closes the instance; a crash there keeps the figures.
}
