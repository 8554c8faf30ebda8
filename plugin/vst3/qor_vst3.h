// The VST 3 door: one object a VST 3 host holds as component, audio processor and edit
// controller over the shared instrument. It turns the host's calls, events, parameter queues and
// streams into the instrument's operations; the controller's parameters are the instrument's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>

#include "engine/midi_channel.h"
#include "plugin/editor_link.h"
#include "plugin/instrument.h"
#include "vst3/base.h"
#include "vst3/controller.h"
#include "vst3/processing.h"

// The class id hosts store projects under: never to change.
constexpr vst3::Uid kKestruneVst3ClassId =
    vst3::uidOf(0x7E067E3B, 0x46274F7F, 0xA77671C2, 0xC34452D8);

// The data entry's low byte, which a host sends after the high one to complete a registered
// parameter's value.
constexpr int16_t kCcDataEntryLsb = 38;

// Parameter ids, which projects store automation under: the table's indexes, the program, then
// the MIDI controllers the engine reads, hidden, first those it reads on the first channel alone,
// then those it reads on every channel, channel by channel.
constexpr vst3::ParamId kVst3ProgramId = kParameterCount;
constexpr vst3::ParamId kFirstControllerId = kVst3ProgramId + 1;
constexpr int16_t kFirstChannelControllers[] = {vst3::kPitchBend, kCcDataEntry,  kCcVolume,
                                                kCcPan,           kCcExpression, kCcDataEntryLsb,
                                                kCcRpnLsb,        kCcRpnMsb};
constexpr int16_t kEveryChannelControllers[] = {kCcModLevel, kCcEnvAttack, kCcSustain,
                                                kCcAllSoundOff, kCcAllNotesOff};
constexpr int32_t kFirstChannelControllerCount = int32_t(std::size(kFirstChannelControllers));
constexpr int32_t kEveryChannelControllerCount = int32_t(std::size(kEveryChannelControllers));
constexpr int32_t kControllerParameterCount =
    kFirstChannelControllerCount + kMidiChannelCount * kEveryChannelControllerCount;
constexpr int32_t kVst3ParameterCount = int32_t(kFirstControllerId) + kControllerParameterCount;

// The one program list, of the bank's programs, held by the root unit.
constexpr vst3::ProgramListId kProgramListId = 1;

// The component and the controller both have a state of their own under the same two names; each
// side's pair is given a name of its own here, so that one object can answer both.
class Vst3ComponentSide : public vst3::IComponent {
 public:
  vst3::Result VST3_CALL setState(vst3::IBStream* state) final { return loadSound(state); }
  vst3::Result VST3_CALL getState(vst3::IBStream* state) final { return saveSound(state); }
  virtual vst3::Result loadSound(vst3::IBStream* state) = 0;
  virtual vst3::Result saveSound(vst3::IBStream* state) = 0;
};

// The controller keeps nothing beyond the component's state: its own state is empty.
class Vst3ControllerSide : public vst3::IEditController {
 public:
  vst3::Result VST3_CALL setState(vst3::IBStream* /*state*/) final { return vst3::kResultOk; }
  vst3::Result VST3_CALL getState(vst3::IBStream* /*state*/) final { return vst3::kResultOk; }
};

class qorVst3 final : public Vst3ComponentSide,
                      public vst3::IAudioProcessor,
                      public Vst3ControllerSide,
                      public vst3::IMidiMapping,
                      public vst3::IUnitInfo,
                      public vst3::IProcessContextRequirements,
                      private Instrument::EditorReports {
 public:
  // createEditor makes the editor a view shows; null for none.
  explicit qorVst3(EditorFactory createEditor = nullptr);
  ~qorVst3();
  qorVst3(const qorVst3&) = delete;
  qorVst3& operator=(const qorVst3&) = delete;

  // FUnknown.
  vst3::Result VST3_CALL queryInterface(const char* iid, void** object) override;
  uint32_t VST3_CALL addRef() override;
  uint32_t VST3_CALL release() override;

  // IPluginBase, for the component and the controller alike.
  vst3::Result VST3_CALL initialize(vst3::FUnknown* context) override;
  vst3::Result VST3_CALL terminate() override;

  // IComponent.
  vst3::Result VST3_CALL getControllerClassId(char* classId) override;
  vst3::Result VST3_CALL setIoMode(int32_t mode) override;
  int32_t VST3_CALL getBusCount(int32_t type, int32_t direction) override;
  vst3::Result VST3_CALL getBusInfo(int32_t type, int32_t direction, int32_t index,
                                    vst3::BusInfo& bus) override;
  vst3::Result VST3_CALL getRoutingInfo(vst3::RoutingInfo& in, vst3::RoutingInfo& out) override;
  vst3::Result VST3_CALL activateBus(int32_t type, int32_t direction, int32_t index,
                                     vst3::TBool state) override;
  vst3::Result VST3_CALL setActive(vst3::TBool state) override;
  // The component's state: the payload of plugin/state_payload.h.
  vst3::Result loadSound(vst3::IBStream* state) override;
  vst3::Result saveSound(vst3::IBStream* state) override;

  // IAudioProcessor.
  vst3::Result VST3_CALL setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t inputCount,
                                            vst3::SpeakerArrangement* outputs,
                                            int32_t outputCount) override;
  vst3::Result VST3_CALL getBusArrangement(int32_t direction, int32_t index,
                                           vst3::SpeakerArrangement& arrangement) override;
  vst3::Result VST3_CALL canProcessSampleSize(int32_t sampleSize) override;
  uint32_t VST3_CALL getLatencySamples() override { return 0; }
  vst3::Result VST3_CALL setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::Result VST3_CALL setProcessing(vst3::TBool state) override;
  vst3::Result VST3_CALL process(vst3::ProcessData& data) noexcept KESTRUNE_AUDIO_THREAD override;
  uint32_t VST3_CALL getTailSamples() override;

  // IProcessContextRequirements: no part of the host's transport is read.
  uint32_t VST3_CALL getProcessContextRequirements() override { return 0; }

  // IEditController.
  vst3::Result VST3_CALL setComponentState(vst3::IBStream* state) override;
  int32_t VST3_CALL getParameterCount() override { return kVst3ParameterCount; }
  vst3::Result VST3_CALL getParameterInfo(int32_t index, vst3::ParameterInfo& info) override;
  vst3::Result VST3_CALL getParamStringByValue(vst3::ParamId id, double normalized,
                                               vst3::String128 text) override;
  vst3::Result VST3_CALL getParamValueByString(vst3::ParamId id, vst3::Utf16* text,
                                               double& normalized) override;
  double VST3_CALL normalizedParamToPlain(vst3::ParamId id, double normalized) override;
  double VST3_CALL plainParamToNormalized(vst3::ParamId id, double plain) override;
  double VST3_CALL getParamNormalized(vst3::ParamId id) override;
  vst3::Result VST3_CALL setParamNormalized(vst3::ParamId id, double normalized) override;
  vst3::Result VST3_CALL setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* VST3_CALL createView(vst3::TextId name) override;

  // IMidiMapping.
  vst3::Result VST3_CALL getMidiControllerAssignment(int32_t busIndex, int16_t channel,
                                                     int16_t controller,
                                                     vst3::ParamId& id) override;

  // IUnitInfo: the root unit with the bank as its program list.
  int32_t VST3_CALL getUnitCount() override { return 1; }
  vst3::Result VST3_CALL getUnitInfo(int32_t index, vst3::UnitInfo& info) override;
  int32_t VST3_CALL getProgramListCount() override { return 1; }
  vst3::Result VST3_CALL getProgramListInfo(int32_t index, vst3::ProgramListInfo& info) override;
  vst3::Result VST3_CALL getProgramName(vst3::ProgramListId list, int32_t program,
                                        vst3::String128 name) override;
  vst3::Result VST3_CALL getProgramInfo(vst3::ProgramListId list, int32_t program,
                                        const char* attribute, vst3::String128 value) override;
  vst3::Result VST3_CALL hasProgramPitchNames(vst3::ProgramListId list, int32_t program) override;
  vst3::Result VST3_CALL getProgramPitchName(vst3::ProgramListId list, int32_t program,
                                             int16_t pitch, vst3::String128 name) override;
  vst3::UnitId VST3_CALL getSelectedUnit() override { return vst3::kRootUnitId; }
  vst3::Result VST3_CALL selectUnit(vst3::UnitId unit) override;
  vst3::Result VST3_CALL getUnitByBus(int32_t type, int32_t direction, int32_t busIndex,
                                      int32_t channel, vst3::UnitId& unit) override;
  vst3::Result VST3_CALL setUnitProgramData(int32_t listOrUnit, int32_t program,
                                            vst3::IBStream* data) override;

  Instrument& instrument() { return instrument_; }
  // The view goes: its editor, closed, goes with it.
  void viewGone(const void* view);

 private:
  // The work behind process.
  void applyChanges(vst3::ProcessData& data, int32_t frames) noexcept KESTRUNE_AUDIO_THREAD;
  void applyEvent(const vst3::Event& event, int32_t offset) noexcept KESTRUNE_AUDIO_THREAD;
  void applyPoint(vst3::ParamId id, double value, int32_t offset) noexcept KESTRUNE_AUDIO_THREAD;
  // Every host change of a table parameter or the program from inside process passes here.
  void changeFromProcess(vst3::ParamId id, double value) noexcept KESTRUNE_AUDIO_THREAD;
  void tellMoved(uint32_t which, bool program, int32_t offset) noexcept KESTRUNE_AUDIO_THREAD;
  void tellValuesMoved();

  // The editor's changes, told to the host's handler on the editor's thread.
  void beginGesture(int32_t index) override;
  void editedValue(int32_t index, float value) override;
  void endGesture(int32_t index) override;
  void parametersMoved() override;
  void patchEdited() override;

  std::atomic<uint32_t> references_{1};
  Instrument instrument_;
  vst3::IComponentHandler* handler_ = nullptr;
  vst3::IComponentHandler2* handler2_ = nullptr;
  EditorFactory createEditor_;
  std::unique_ptr<HostedEditor> editor_;
  const void* view_ = nullptr;
  // The value of each controller parameter as the host last set it, its MIDI value sent on.
  std::atomic<float> controllerValues_[kControllerParameterCount];
  // Where values that move without the host's write are told, during a process.
  vst3::IParameterChanges* hostOut_ = nullptr;
  double setupRate_ = 0.0;
  int32_t setupBlock_ = 0;
  bool initialised_ = false;
  std::atomic<bool> active_{false};
  std::atomic<bool> processing_{false};
  // Whether the host has switched processing on or off since the activation: a host that never
  // does has it switched on by its first block.
  std::atomic<bool> processingAsked_{false};
};
