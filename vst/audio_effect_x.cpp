// Requests of the 2.4 interface beyond those of 2.0; anything else falls back to AudioEffect.
#include "vst/audio_effect_x.h"

#include "vst/aeff_editor.h"

namespace {

// The host sends key modifiers as a float; one outside a byte means none.
uint8_t modifierByte(float opt) {
  // The range is tested before the cast because converting an out-of-range float to an integer is
  // undefined. 255.9 gives 255, 256 gives 0, and NaN fails both comparisons and gives 0.
  return opt >= 0.0f && opt < 256.0f ? static_cast<uint8_t>(opt) : 0;
}

}  // namespace

// An effect without the synth flag reports unknown, not kPlugCategEffect; override this to report
// another category.
int32_t AudioEffectX::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

void AudioEffectX::setBlockSizeAndSampleRate(int32_t newSize, float newRate) {
  // The rate goes first, so an override of setSampleRate still sees the old blockSize.
  setSampleRate(newRate);
  setBlockSize(newSize);
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effProcessEvents:
      return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
      return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
      // Unlike the name requests, a null text is passed on, so an override must test it before
      // reading.
      return string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
      if (text == nullptr) return 0;
      // Here value carries the category and index the program.
      return getProgramNameIndexed(static_cast<int32_t>(value), index, text) ? 1 : 0;
    case effGetPlugCategory:
      return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
      setBlockSizeAndSampleRate(static_cast<int32_t>(value), opt);
      return 0;
    case effSetBypass:
      return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
      // The null test comes first, so getEffectName is never called without a buffer; the vendor
      // and product texts follow the same pattern.
      return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
      return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString:
      return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
      // No text asks for nothing the effect can do.
      return text != nullptr ? canDo(text) : -1;
    case effGetTailSize:
      return getGetTailSize();
    case effGetVstVersion:
      return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
      if (editor == nullptr) return 0;
      // One request spreads the key over three arguments. Only the low byte of value is kept, so
      // 0x101 becomes 1.
      VstKeyCode key{index, static_cast<uint8_t>(value), modifierByte(opt)};
      bool taken = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
      return taken ? 1 : 0;
    }
    case effSetEditKnobMode:
      if (editor == nullptr) return 0;
      return editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
    case effStartProcess:
      return startProcess();
    case effStopProcess:
      return stopProcess();
    case effSetProcessPrecision:
      return setProcessPrecision(static_cast<int32_t>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
      return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
      return getNumMidiOutputChannels();
    default:
      // Handles every request not listed above, so a new case here takes precedence over the
      // base's answer for the same opcode.
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}
