// The VST 2.4 door: the plug-in object's construction and teardown around the instrument, and
// each host request passed on to the instrument's operation for it.
#include "plugin/vst2/qor_vst.h"

#include <cstring>

#include "plugin/bounded_text.h"

namespace {

constexpr int32_t kCanDoYes = 1;
constexpr int32_t kCanDoNo = -1;
const char kCanReceiveEvents[] = "receiveVstEvents";
const char kCanReceiveMidi[] = "receiveVstMidiEvent";

Instrument::Settings settingsFor(float sampleRate, int32_t blockSize) {
  return {sampleRate, blockSize, kVstMaxVendorStrLen, kVstMaxProductStrLen, kVstMaxParamStrLen};
}

}  // namespace

qorVst::qorVst(audioMasterCallback audioMaster, EditorFactory createEditor)
    : AudioEffectX(audioMaster, 0, 0), instrument_(settingsFor(sampleRate, blockSize)) {
  setNumInputs(instrument_.engine.numInputs);
  setNumOutputs(instrument_.engine.numOutputs);
  isSynth(instrument_.engine.isSynth != 0);
  programsAreChunks(instrument_.engine.programsAreChunks != 0);
  canProcessReplacing(true);
  setUniqueID(instrument_.engine.uniqueId);
  numPrograms = cEffect.numPrograms = instrument_.engine.numPrograms;
  numParams = cEffect.numParams = instrument_.engine.numParams;

  if ((instrument_.engine.hostFlags & kHostFlagHasEditor) != 0 && createEditor != nullptr) {
    setEditor(createEditor(instrument_, this));
  }

  instrument_.open(this);
  instrument_.suspendProcessing();
}

qorVst::~qorVst() {
  instrument_.release();
  // Here rather than in the base's destructor: the editor's teardown may still read the engine's
  // window link, and the engine must still be alive then.
  deleteEditor();
}

int32_t qorVst::processEvents(VstEvents* events) noexcept {
  // A suspended instrument drops the list, and says so.
  if (instrument_.processingSuspended()) return 0;
  if (events == nullptr || events->numEvents <= 0) return 1;
  queueEvents(*events, instrument_);
  return 1;
}

void qorVst::processReplacing(float** /*inputs*/, float** outputs, int32_t sampleFrames) noexcept {
  if (outputs == nullptr) return;
  instrument_.beginBlock(outputs, sampleFrames);
  instrument_.endBlock();
}

void qorVst::suspend() {
  instrument_.suspendProcessing();
}

void qorVst::resume() {
  instrument_.resumeProcessing();
}

// Hosts change the rate and block size while suspended; the handshake also covers those that do
// not, and keeps other changers out while the engine's buffers are replaced.
void qorVst::setSampleRate(float rate) {
  instrument_.changeSampleRate(rate);
  AudioEffectX::setSampleRate(rate);
}

void qorVst::setBlockSize(int32_t frames) {
  if (frames <= 0) return;
  instrument_.changeBlockSize(frames);
  AudioEffectX::setBlockSize(frames);
}

void qorVst::setProgram(int32_t program) {
  // The kit passes negative numbers on; the instrument refuses them, and the base's number is
  // written in the changer's turn, as other host threads may be selecting programs too.
  instrument_.selectProgram(program, &curProgram);
}

void qorVst::getProgramName(char* text) {
  instrument_.programName(instrument_.currentProgram(), text);
}

bool qorVst::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
  return instrument_.programName(index, text);
}

void qorVst::setParameter(int32_t index, float value) {
  instrument_.changeParameter(index, value);
}

float qorVst::getParameter(int32_t index) {
  return instrument_.parameterValue(index);
}

void qorVst::getParameterDisplay(int32_t index, char* text) {
  instrument_.parameterText(index, text, instrument_.engine.paramStringLength);
}

void qorVst::getParameterName(int32_t index, char* text) {
  const char* source = nullptr;
  if (index >= 0 && index < kParameterCount)
    source = instrument_.hostText(HostFirstParameterName + kHostStringsPerParameter * index);
  copyBounded(text, source, instrument_.engine.paramStringLength);
}

void qorVst::getParameterLabel(int32_t index, char* text) {
  const char* source = nullptr;
  if (index >= 0 && index < kParameterCount)
    source = instrument_.hostText(HostFirstParameterLabel + kHostStringsPerParameter * index);
  copyBounded(text, source, instrument_.engine.paramStringLength);
}

int32_t qorVst::getChunk(void** data, bool /*isPreset*/) {
  const PatchRecord* state = instrument_.saveState();
  *data = const_cast<PatchRecord*>(state);
  return state != nullptr ? state->chunkSize : 0;
}

int32_t qorVst::setChunk(void* data, int32_t byteSize, bool /*isPreset*/) {
  return instrument_.restoreState(data, byteSize);
}

bool qorVst::getEffectName(char* text) {
  copyBounded(text, instrument_.hostText(HostEffectName), kVstMaxEffectNameLen);
  return true;
}

bool qorVst::getVendorString(char* text) {
  copyBounded(text, instrument_.hostText(HostVendor), instrument_.engine.vendorStringLength);
  return true;
}

bool qorVst::getProductString(char* text) {
  copyBounded(text, instrument_.hostText(HostProduct), instrument_.engine.productStringLength);
  return true;
}

int32_t qorVst::getVendorVersion() {
  return instrument_.engine.vendorVersion;
}

int32_t qorVst::canDo(char* text) {
  if (std::strcmp(text, kCanReceiveEvents) == 0) {
    return (instrument_.engine.hostFlags & kHostFlagReceiveEvents) != 0 ? kCanDoYes : kCanDoNo;
  }
  if (std::strcmp(text, kCanReceiveMidi) == 0) {
    return (instrument_.engine.hostFlags & kHostFlagReceiveMidi) != 0 ? kCanDoYes : kCanDoNo;
  }
  return kCanDoNo;
}
