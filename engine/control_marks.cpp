// The editor's bookkeeping the engine keeps, whether or not the editor window is open: which
// controls a change marks for redraw, the envelope caption, the wave-type button's text and the
// shape knobs' colours, and the parameter cache the knobs show.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/parameters.h"
#include "engine/synth_engine.h"

namespace {

// How many of the seven shape values each wave type reads.
int paramsInUse(int type) {
  switch (type) {
    case WaveSin:
    case WaveSinX:
      return 2;
    case WaveSinN:
      return 3;
    case WaveRect:
    case WaveRect2:
      return kWaveParamCount;
    default:
      return 0;
  }
}

}  // namespace

uint32_t parametersMovedWith(int32_t index) {
  return uint32_t(index) < uint32_t(kParameterCount) ? kParameters[index].moves : 0;
}

void SynthEngine::markWritten(int32_t index) {
  EngineState* state = engineState;
  const ParameterInfo& row = kParameters[index];
  for (int c = 0; c < kExtraControlCount; ++c) {
    if ((row.marks >> c & 1u) != 0) state->extraControls[c].redraw = true;
  }
  for (int j = 0; j < kParameterCount; ++j) {
    if ((row.moves >> j & 1u) != 0) state->paramControls[j].redraw = true;
  }
}

void SynthEngine::showRebuilt(int groups) {
  EngineState* state = engineState;
  if (groups & RebuildMainWave) state->extraControls[ExtraWaveView].redraw = true;
  if (groups & RebuildEnvelope) {
    const PatchRecord& patch = state->patch;
    // The name comes from a patch and need not be terminated within its field. Put together by
    // hand: a patch change may run on the audio thread, where formatting is not known to be safe.
    const std::string_view parts[] = {
        "Envelope ( ",
        {patch.envName, size_t(std::find(std::begin(patch.envName), std::end(patch.envName), '\0') -
                               std::begin(patch.envName))},
        " )"};
    size_t length = 0;
    for (const std::string_view part : parts) {
      const size_t room = sizeof(state->envelopeCaption) - 1 - length;
      const size_t taken = std::min(part.size(), room);
      std::memcpy(state->envelopeCaption + length, part.data(), taken);
      length += taken;
    }
    state->envelopeCaption[length] = '\0';
    state->extraControls[ExtraEnvelopeHeader].redraw = true;
    state->paramControls[ParamEnvelopeSet].redraw = true;
  }
}

void SynthEngine::showWaveType(int type) {
  EngineState* state = engineState;
  if (state == nullptr) return;
  ControlNode& typeButton = state->paramControls[ParamWaveType];
  if (type >= WaveNone && type <= WaveSinX) {
    typeButton.text = kWaveTypeTexts[type + 2];
  } else {
    typeButton.text = nullptr;
  }

  // A type that reads no shape value greys all seven knobs rather than leaving them coloured
  // for the type before it.
  const int inUse = paramsInUse(type);
  for (int k = 0; k < kWaveParamCount; ++k) {
    ControlNode& knob = state->paramControls[ParamShape1 + k];
    ControlColours colours = kGreyControl;
    if (k < inUse) colours = k < 3 ? kRedControl : (k == 3 ? kTealControl : kBlueControl);
    // Every knob is redrawn: one coming into use (Param.4 to Param.7 of the Rect types) would
    // otherwise keep its unused body until the next full repaint.
    knob.faceColour = colours.face;
    knob.inkColour = colours.ink;
    knob.redraw = true;
  }
}

void SynthEngine::markParameterControls(int32_t index) {
  for (ControlNode* node = controlList; node != nullptr; node = node->next) {
    if (node->param == index) node->redraw = true;
  }
}

void SynthEngine::showParametersMoved(uint32_t which) {
  if (engineState == nullptr) return;
  for (int32_t j = 0; j < kParameterCount; ++j) {
    if ((which >> j & 1u) == 0) continue;
    markWritten(j);
    markParameterControls(j);
  }
  if ((which >> ParamWaveType & 1u) != 0) showWaveType(engineState->patch.wave.type);
}

void SynthEngine::refreshParameterCache() {
  rereadParameters(~0u);
}

void SynthEngine::rereadParameters(uint32_t which) {
  if (paramValues == nullptr) return;
  for (int32_t j = 0; j < kParameterCount; ++j) {
    if ((which >> j & 1u) != 0) paramValues[j] = parameterValue(j);
  }
}
