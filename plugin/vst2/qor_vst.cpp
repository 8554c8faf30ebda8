// The VST 2.4 door: the plug-in object's construction and teardown around the instrument, and
// each host request passed on to the instrument's operation for it.
#include "plugin/vst2/qor_vst.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "plugin/bounded_text.h"
#include "plugin/vst2/event_list.h"
#include "vst/aeff_editor.h"

namespace {

constexpr int32_t kUniqueId = 0x77706A64;  // 'wpjd'
constexpr int32_t kVendorVersion = 102;
constexpr int32_t kInputCount = 2;  // announced; the instrument never reads them
constexpr int32_t kCanDoYes = 1;
constexpr int32_t kCanDoNo = -1;
const char kCanReceiveEvents[] = "receiveVstEvents";
const char kCanReceiveMidi[] = "receiveVstMidiEvent";

// The kit's editor, as the host asks for it, over the instrument's own.
class KitEditor final : public AEffGUIEditor {
 public:
  KitEditor(AudioEffect* effect, std::unique_ptr<HostedEditor> editor)
      : AEffGUIEditor(effect), editor_(std::move(editor)) {
    rect.right = int16_t(editor_->width());
    rect.bottom = int16_t(editor_->height());
  }

  // Hosts take a refused open for an editor that cannot show at all; a window that could not
  // be made this time is one the next open may make.
  bool open(void* parent) override {
    AEffGUIEditor::open(parent);
    editor_->open(parent);
    return true;
  }
  // Closing keeps the parent: the host may open the editor again in the same place.
  void close() override { editor_->close(); }
  void idle() override { editor_->idle(); }

 private:
  std::unique_ptr<HostedEditor> editor_;
};

}  // namespace

qorVst::qorVst(audioMasterCallback audioMaster, EditorFactory createEditor)
    : AudioEffectX(audioMaster, 0, 0), instrument_({sampleRate, blockSize}) {
  setNumInputs(kInputCount);
  setNumOutputs(kEngineOutputCount);
  isSynth(true);
  programsAreChunks(true);
  canProcessReplacing(true);
  setUniqueID(kUniqueId);
  numPrograms = cEffect.numPrograms = kProgramCount;
  numParams = cEffect.numParams = kParameterCount;

  if (createEditor != nullptr) {
    std::unique_ptr<HostedEditor> editor = createEditor(instrument_);
    if (editor != nullptr) setEditor(new (std::nothrow) KitEditor(this, std::move(editor)));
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

// Hosts change the rate and block size while suspended; one that does not has a sound prepared
// for them, which the next block swaps in.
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
  instrument_.parameterText(index, text, kVstMaxParamStrLen);
}

void qorVst::getParameterName(int32_t index, char* text) {
  const char* source = nullptr;
  if (index >= 0 && index < kParameterCount)
    source = instrument_.hostText(HostFirstParameterName + kHostStringsPerParameter * index);
  copyBounded(text, source, kVstMaxParamStrLen);
}

void qorVst::getParameterLabel(int32_t index, char* text) {
  const char* source = nullptr;
  if (index >= 0 && index < kParameterCount)
    source = instrument_.hostText(HostFirstParameterLabel + kHostStringsPerParameter * index);
  copyBounded(text, source, kVstMaxParamStrLen);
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
  copyBounded(text, instrument_.hostText(HostVendor), kVstMaxVendorStrLen);
  return true;
}

bool qorVst::getProductString(char* text) {
  copyBounded(text, instrument_.hostText(HostProduct), kVstMaxProductStrLen);
  return true;
}

int32_t qorVst::getVendorVersion() {
  return kVendorVersion;
}

int32_t qorVst::canDo(char* text) {
  if (std::strcmp(text, kCanReceiveEvents) == 0 || std::strcmp(text, kCanReceiveMidi) == 0)
    return kCanDoYes;
  return kCanDoNo;
}
