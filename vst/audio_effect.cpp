// The effect base: the host record's entry points and the requests of the 2.0 interface.
// Requests added by 2.4 are answered by AudioEffectX.
#include "vst/audio_effect.h"

#include <cstdint>

#include "vst/aeff_editor.h"

namespace {

// Turns the plain function pointers of the host's record into virtual calls on a C++ object. The
// constructor fills the record with static entry points and stores the object's address in it;
// each entry point recovers the effect from there and does nothing, or answers 0, when there is
// none. General requests go on to the virtual dispatcher, which a derived class can extend before
// falling back to the switch here. The effClose request ends the object's life, and the record,
// being a member of it, goes too.
AudioEffect* effectOf(AEffect* record) {
  return record != nullptr ? static_cast<AudioEffect*>(record->object) : nullptr;
}

}  // namespace

// Fields not set here stay zero from the member's initializer. One input, two outputs and
// replacing output are only defaults, which a derived class changes through the setters. The
// object must come from new, since effClose deletes it.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = &AudioEffect::dispatchEffect;
  cEffect.process = &AudioEffect::processEffect;
  cEffect.setParameter = &AudioEffect::setParameterEffect;
  cEffect.getParameter = &AudioEffect::getParameterEffect;
  cEffect.processReplacing = &AudioEffect::processReplacingEffect;
  // Installed even though effFlagsCanDoubleReplacing is off at first; an effect that renders
  // doubles announces it with canDoubleReplacing.
  cEffect.processDoubleReplacing = &AudioEffect::processDoubleReplacingEffect;
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.flags = effFlagsCanReplacing;
  cEffect.ioRatio = 1.0f;
  // Stored as an AudioEffect pointer, the exact type effectOf casts back to. Storing a derived
  // pointer could give a different address under multiple inheritance.
  cEffect.object = this;
  cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
  cEffect.version = 1;
}

// Derived members are already destroyed by now. An editor that uses them must be removed earlier
// with deleteEditor, after which this second call deletes null and does nothing.
AudioEffect::~AudioEffect() {
  deleteEditor();
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
  editor = newEditor;
  setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::deleteEditor() {
  delete editor;
  editor = nullptr;
}

// An unknown request answers 0, and so do many that succeed, so 0 alone does not signal failure.
intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // Negative numbers pass, as hosts have come to expect; the effect decides what they mean.
      // A value beyond 32 bits names no program at all.
      if (value >= INT32_MIN && value < numPrograms) setProgram(static_cast<int32_t>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr != nullptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      // The default getProgramName writes a terminator straight through the pointer, hence the
      // null test; the parameter texts below need it for the same reason.
      if (ptr != nullptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (ptr != nullptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr != nullptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr != nullptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:
      // The rate travels in opt, the one float argument, while the block size below travels in
      // value.
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<int32_t>(value));
      return 0;
    case effMainsChanged:
      if (value != 0) {
        resume();
      } else {
        suspend();
      }
      return 0;
    case effEditGetRect:
      if (editor == nullptr || ptr == nullptr) return 0;
      // ptr is the address of a pointer that the editor sets to its rectangle, not a rectangle to
      // fill in.
      return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
      if (editor == nullptr) return 0;
      return editor->open(ptr) ? 1 : 0;
    case effEditClose:
      if (editor != nullptr) editor->close();
      return 0;
    case effEditIdle:
      if (editor != nullptr) editor->idle();
      return 0;
    case effIdentify:
      return fourCharCode('N', 'v', 'E', 'f');
    case effGetChunk:
      if (ptr == nullptr) return 0;
      // A nonzero index asks for a single preset, zero for the whole bank.
      return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default:
      return 0;
  }
}

intptr_t VST_CALL AudioEffect::dispatchEffect(AEffect* record, int32_t opcode, int32_t index,
                                              intptr_t value, void* ptr, float opt) noexcept {
  AudioEffect* effect = effectOf(record);
  if (effect == nullptr) return 0;
  // Close is handled apart because the object must outlive its own close operation but not this
  // call. An exception from closing is swallowed before the delete, so the object is freed either
  // way.
  if (opcode == effClose) {
    try {
      effect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
    }
    // The host forgets the record after this request; the object goes with it.
    delete effect;
    // Answers a constant, as the effect no longer exists to be asked.
    return 1;
  }
  try {
    return effect->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    // To the host, a request that threw looks the same as one the effect does not support.
    return 0;
  }
}

void VST_CALL AudioEffect::setParameterEffect(AEffect* record, int32_t index,
                                              float value) noexcept {
  AudioEffect* effect = effectOf(record);
  if (effect == nullptr) return;
  try {
    effect->setParameter(index, value);
  } catch (...) {
  }
}

float VST_CALL AudioEffect::getParameterEffect(AEffect* record, int32_t index) noexcept {
  AudioEffect* effect = effectOf(record);
  if (effect == nullptr) return 0.0f;
  try {
    return effect->getParameter(index);
  } catch (...) {
    return 0.0f;
  }
}

void VST_CALL AudioEffect::processEffect(AEffect* record, float** inputs, float** outputs,
                                         int32_t sampleFrames) noexcept {
  AudioEffect* effect = effectOf(record);
  if (effect == nullptr) return;
  try {
    effect->process(inputs, outputs, sampleFrames);
  } catch (...) {
  }
}

// After an exception the output buffers keep whatever was written before it, and the host is not
// told.
void VST_CALL AudioEffect::processReplacingEffect(AEffect* record, float** inputs, float** outputs,
                                                  int32_t sampleFrames) noexcept {
  AudioEffect* effect = effectOf(record);
  if (effect == nullptr) return;
  try {
    effect->processReplacing(inputs, outputs, sampleFrames);
  } catch (...) {
  }
}

void VST_CALL AudioEffect::processDoubleReplacingEffect(AEffect* record, double** inputs,
                                                        double** outputs,
                                                        int32_t sampleFrames) noexcept {
  AudioEffect* effect = effectOf(record);
  if (effect == nullptr) return;
  try {
    effect->processDoubleReplacing(inputs, outputs, sampleFrames);
  } catch (...) {
  }
}
