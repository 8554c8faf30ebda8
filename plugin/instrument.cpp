// Building and tearing down the instrument, in the order the engine and the editor rely on.
#include "plugin/instrument.h"

#include <algorithm>
#include <new>

#include "platform/system.h"

namespace {

// Every instrument of the process points at this one copy of the library's path.
char gModulePath[kModulePathBytes];

const char kWindowClassName[] = "qor_vst_9050";

// Provisional values; SynthEngine::init sets the real ones.
constexpr int32_t kProvisionalEditorWidth = 512;
constexpr int32_t kProvisionalEditorHeight = 256;
constexpr uint8_t kProvisionalChannels = 1;

void fillModulePathOnce() {
  // Any address inside the library names it. Filled once: the path cannot change while the
  // library is loaded, and instruments may be created on several threads at once.
  static const bool filled = (modulePathOf(gModulePath, gModulePath, kModulePathBytes), true);
  (void)filled;
}

}  // namespace

Instrument::Instrument(const Settings& settings) : hostRate(settings.sampleRate) {
  const int32_t capacity = std::max(settings.queueCapacity, int32_t(1));
  eventQueue_ = new (std::nothrow) MidiQueueEntry[size_t(capacity)];
  eventCapacity_ = eventQueue_ != nullptr ? capacity : 0;
  lastQueriedParam = -1;

  ready = false;
  audioBusy = false;
  editorBusy = false;
  suspended = true;

  // The engine member starts zero-filled; these are the defaults init expects.
  engine.windowClassName = kWindowClassName;
  engine.sampleRate = settings.sampleRate;
  engine.inverseSampleRate = 1.0f / engine.sampleRate;
  engine.maxBlockSize = settings.blockSize;
  longestSubBlock = settings.blockSize;
  engine.numInputs = kProvisionalChannels;
  engine.numOutputs = kProvisionalChannels;
  engine.vendorStringLength = settings.vendorLength;
  engine.productStringLength = settings.productLength;
  engine.hostFlags = kHostFlagReceiveEvents | kHostFlagReceiveMidi;
  engine.isSynth = 0;
  engine.programsAreChunks = 0;
  engine.paramStringLength = settings.parameterTextLength;
  engine.modulePath = gModulePath;
  engine.engineState = nullptr;
  for (MidiChannelState& channel : engine.channels)
    channel = MidiChannelState{};
  fillModulePathOnce();
  engine.editorWindow = nullptr;
  engine.editorWidth = kProvisionalEditorWidth;
  engine.editorHeight = kProvisionalEditorHeight;
  engine.editorScale = 1.0f;
  engine.controlList = nullptr;
  engine.updateCounter = 0;

  engine.init();

  if (engine.numInputs > kMaxAudioChannels) engine.numInputs = kMaxAudioChannels;
  if (engine.numOutputs > kMaxAudioChannels) engine.numOutputs = kMaxAudioChannels;
  if (engine.numParams > 0) engine.paramValues = new (std::nothrow) float[engine.numParams]();
}

void Instrument::open(EditorReports* reports) {
  editorReports = reports;
  ready = true;
}

Instrument::~Instrument() {
  release();
}

void Instrument::release() {
  if (released) return;
  released = true;
  suspended = true;
  engine.shutdown();
  delete[] eventQueue_;
  eventQueue_ = nullptr;
  eventCount_ = 0;
  eventCapacity_ = 0;
  delete[] engine.paramValues;
  engine.paramValues = nullptr;
}
