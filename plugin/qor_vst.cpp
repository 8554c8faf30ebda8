// Building and tearing down the effect object, in the order the engine and the editor rely on.
#include "plugin/qor_vst.h"

#include <new>

#include "platform/system.h"

namespace {

// Every effect object of the process points at this one copy of the library's path.
char gModulePath[kModulePathBytes];

const char kWindowClassName[] = "qor_vst_9050";

// Provisional values; SynthEngine::init sets the real ones.
constexpr int32_t kProvisionalEditorWidth = 512;
constexpr int32_t kProvisionalEditorHeight = 256;
constexpr uint8_t kProvisionalChannels = 1;

void fillModulePathOnce() {
  // Any address inside the library names it. Filled once: the path cannot change while the
  // library is loaded, and effects may be created on several threads at once.
  static const bool filled = (modulePathOf(gModulePath, gModulePath, kModulePathBytes), true);
  (void)filled;
}

}  // namespace

qorVst::qorVst(audioMasterCallback audioMaster, EditorFactory createEditor)
    : AudioEffectX(audioMaster, 0, 0) {
  eventQueue = new (std::nothrow) MidiQueueEntry[kInitialQueueCapacity];
  eventCapacity = eventQueue != nullptr ? kInitialQueueCapacity : 0;
  eventCount = 0;
  lastQueriedParam = -1;

  ready = false;
  audioBusy = false;
  editorBusy = false;
  suspended = true;

  // The engine member starts zero-filled; these are the defaults init expects.
  engine.windowClassName = kWindowClassName;
  engine.sampleRate = sampleRate;
  engine.inverseSampleRate = 1.0f / engine.sampleRate;
  engine.maxBlockSize = blockSize;
  longestSubBlock = blockSize;
  engine.numInputs = kProvisionalChannels;
  engine.numOutputs = kProvisionalChannels;
  engine.vendorStringLength = kVstMaxVendorStrLen;
  engine.productStringLength = kVstMaxProductStrLen;
  engine.hostFlags = kHostFlagReceiveEvents | kHostFlagReceiveMidi;
  engine.isSynth = 0;
  engine.programsAreChunks = 0;
  engine.paramStringLength = kVstMaxParamStrLen;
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

  setNumInputs(engine.numInputs);
  setNumOutputs(engine.numOutputs);
  isSynth(engine.isSynth != 0);
  programsAreChunks(engine.programsAreChunks != 0);
  canProcessReplacing(true);
  setUniqueID(engine.uniqueId);
  numPrograms = cEffect.numPrograms = engine.numPrograms;
  numParams = cEffect.numParams = engine.numParams;

  if (engine.numParams > 0) engine.paramValues = new (std::nothrow) float[engine.numParams]();

  if ((engine.hostFlags & kHostFlagHasEditor) != 0 && createEditor != nullptr) {
    setEditor(createEditor(this, &engine));
  }

  ready = true;
  suspended = true;
}

qorVst::~qorVst() {
  suspended = true;
  engine.shutdown();
  delete[] eventQueue;
  eventQueue = nullptr;
  eventCount = 0;
  eventCapacity = 0;
  delete[] engine.paramValues;
  engine.paramValues = nullptr;
  // Here rather than in the base's destructor: the editor's teardown may still read the engine's
  // window link, and the engine must still be alive then.
  deleteEditor();
}
