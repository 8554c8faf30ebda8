// Our own declarations of the VST 3 edit controller's side: the parameter listing and the host's
// handler of edits, MIDI controllers mapped onto parameters, units with their program lists, and
// the connection and messages between a component and a separate controller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst3/base.h"
#include "vst3/processing.h"

namespace vst3 {

// Sets down the binary contract through which a host reads and edits a plug-in's parameters and
// units. The host lists parameters by index, then works by ParamId and normalized values; edits
// made in the view travel the other way, through IComponentHandler. IMidiMapping ties MIDI
// controllers to the same ids, and unitId places a parameter in the tree that IUnitInfo describes.
// Where component and controller are two objects, IConnectionPoint passes messages between them.
// The order of virtual methods and the layout of records are the contract, so members must not be
// moved or inserted.
struct IPlugView;

using UnitId = int32_t;
using ProgramListId = int32_t;
constexpr UnitId kRootUnitId = 0;
// Parent of the root unit, which has nothing above it; a unit directly under the root names 0
// instead.
constexpr UnitId kNoParentUnitId = -1;
constexpr ProgramListId kNoProgramListId = -1;

struct ParameterInfo {
  enum Flags : int32_t {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    // Bits 5 to 14 are skipped, so this flag is 32768 and the next 65536; renumbering them in
    // sequence would change what hosts read.
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
  };
  ParamId id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Counts steps, not values: 1 makes a switch, and 3 gives four values, at normalized 0, 1/3, 2/3
  // and 1.
  int32_t stepCount;  // 0 for a continuous value
  double defaultNormalizedValue;
  UnitId unitId;
  int32_t flags;
};
// The id takes 4 bytes and the three strings 256 each, so stepCount falls at 4 + 768 = 772. The
// double follows at 776, already a multiple of 8, without padding.
static_assert(offsetof(ParameterInfo, stepCount) == 772 &&
                  offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  sizeof(ParameterInfo) == 792,
              "hosts read the parameter record at these offsets");

// Bits for restartComponent that may be joined: changed values and titles together are 4 | 16 =
// 20.
enum RestartFlags : int32_t {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCcAssignmentChanged = 1 << 5,
};

// A user's edit is bracketed: beginEdit, the performEdit calls, then endEdit with the same id.
// Hosts recording automation use the bracket to tell a held control from a released one, so a
// missing endEdit leaves the gesture open.
struct IComponentHandler : FUnknown {
  virtual Result VST3_CALL beginEdit(ParamId id) = 0;
  virtual Result VST3_CALL performEdit(ParamId id, double normalized) = 0;
  virtual Result VST3_CALL endEdit(ParamId id) = 0;
  virtual Result VST3_CALL restartComponent(int32_t flags) = 0;
};
// queryInterface finds an interface by these 16 bytes; a changed digit still builds but makes the
// interface look absent.
constexpr Uid kIComponentHandlerIid = uidOf(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// What a host may add to the handler: the project's dirty mark among it.
struct IComponentHandler2 : FUnknown {
  virtual Result VST3_CALL setDirty(TBool state) = 0;
  virtual Result VST3_CALL requestOpenEditor(TextId name) = 0;
  virtual Result VST3_CALL startGroupEdit() = 0;
  virtual Result VST3_CALL finishGroupEdit() = 0;
};
constexpr Uid kIComponentHandler2Iid = uidOf(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

struct IEditController : IPluginBase {
  // Takes the component's saved state, not the controller's own, so that the controller can bring
  // its parameter values in line with the processor.
  virtual Result VST3_CALL setComponentState(IBStream* state) = 0;
  virtual Result VST3_CALL setState(IBStream* state) = 0;
  virtual Result VST3_CALL getState(IBStream* state) = 0;
  virtual int32_t VST3_CALL getParameterCount() = 0;
  virtual Result VST3_CALL getParameterInfo(int32_t index, ParameterInfo& info) = 0;
  // The array parameter decays to a pointer, so the callee sees no length and must keep the text
  // and its terminator within 128 UTF-16 units.
  virtual Result VST3_CALL getParamStringByValue(ParamId id, double normalized, String128 text) = 0;
  virtual Result VST3_CALL getParamValueByString(ParamId id, Utf16* text, double& normalized) = 0;
  // This and the next method should undo each other: on a linear range of 20 to 220, 0.5 becomes
  // 120 and 120 becomes 0.5.
  virtual double VST3_CALL normalizedParamToPlain(ParamId id, double normalized) = 0;
  virtual double VST3_CALL plainParamToNormalized(ParamId id, double plain) = 0;
  virtual double VST3_CALL getParamNormalized(ParamId id) = 0;
  // Brings in a value the host already knows. Answering it with performEdit would send the host
  // its own change back as a new edit.
  virtual Result VST3_CALL setParamNormalized(ParamId id, double normalized) = 0;
  virtual Result VST3_CALL setComponentHandler(IComponentHandler* handler) = 0;
  // The caller receives a reference that it must release. Compare the name by content, not by
  // address.
  virtual IPlugView* VST3_CALL createView(TextId name) = 0;
};
constexpr Uid kIEditControllerIid = uidOf(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr char kEditorViewName[] = "editor";

// Controller numbers beyond the 128 of MIDI that a mapping may name.
constexpr int16_t kAfterTouch = 128;
constexpr int16_t kPitchBend = 129;

struct IMidiMapping : FUnknown {
  // On success the host delivers movements of that controller as changes of the parameter in id;
  // on another result id must not be used.
  virtual Result VST3_CALL getMidiControllerAssignment(int32_t busIndex, int16_t channel,
                                                       int16_t controller, ParamId& id) = 0;
};
constexpr Uid kIMidiMappingIid = uidOf(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

struct UnitInfo {
  UnitId id;
  UnitId parentUnitId;
  String128 name;
  ProgramListId programListId;
};
static_assert(sizeof(UnitInfo) == 268, "hosts read the unit record at this size");

struct ProgramListInfo {
  ProgramListId id;
  String128 name;
  int32_t programCount;
};
static_assert(sizeof(ProgramListInfo) == 264, "hosts read the program list record at this size");

struct IUnitInfo : FUnknown {
  virtual int32_t VST3_CALL getUnitCount() = 0;
  virtual Result VST3_CALL getUnitInfo(int32_t index, UnitInfo& info) = 0;
  virtual int32_t VST3_CALL getProgramListCount() = 0;
  virtual Result VST3_CALL getProgramListInfo(int32_t index, ProgramListInfo& info) = 0;
  virtual Result VST3_CALL getProgramName(ProgramListId list, int32_t program, String128 name) = 0;
  virtual Result VST3_CALL getProgramInfo(ProgramListId list, int32_t program,
                                          const char* attribute, String128 value) = 0;
  virtual Result VST3_CALL hasProgramPitchNames(ProgramListId list, int32_t program) = 0;
  virtual Result VST3_CALL getProgramPitchName(ProgramListId list, int32_t program, int16_t pitch,
                                               String128 name) = 0;
  virtual UnitId VST3_CALL getSelectedUnit() = 0;
  virtual Result VST3_CALL selectUnit(UnitId unit) = 0;
  virtual Result VST3_CALL getUnitByBus(int32_t type, int32_t direction, int32_t busIndex,
                                        int32_t channel, UnitId& unit) = 0;
  virtual Result VST3_CALL setUnitProgramData(int32_t listOrUnit, int32_t program,
                                              IBStream* data) = 0;
};
constexpr Uid kIUnitInfoIid = uidOf(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

// Messages between a component and a controller made as two objects.
struct IAttributeList : FUnknown {
  virtual Result VST3_CALL setInt(const char* id, int64_t value) = 0;
  virtual Result VST3_CALL getInt(const char* id, int64_t& value) = 0;
  virtual Result VST3_CALL setFloat(const char* id, double value) = 0;
  virtual Result VST3_CALL getFloat(const char* id, double& value) = 0;
  virtual Result VST3_CALL setString(const char* id, const Utf16* text) = 0;
  // The size is in bytes, not characters: a buffer of 128 UTF-16 units is passed as 256.
  virtual Result VST3_CALL getString(const char* id, Utf16* text, uint32_t bytes) = 0;
  virtual Result VST3_CALL setBinary(const char* id, const void* data, uint32_t bytes) = 0;
  // Hands back a pointer to the list's own bytes, so copy them before the list is released or the
  // entry replaced.
  virtual Result VST3_CALL getBinary(const char* id, const void*& data, uint32_t& bytes) = 0;
};
constexpr Uid kIAttributeListIid = uidOf(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

struct IMessage : FUnknown {
  virtual TextId VST3_CALL getMessageID() = 0;
  virtual void VST3_CALL setMessageID(TextId id) = 0;
  virtual IAttributeList* VST3_CALL getAttributes() = 0;
};
constexpr Uid kIMessageIid = uidOf(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

// Both sides get a connect call naming the other. The host may put a proxy between them, so other
// must not be cast to a class of one's own.
struct IConnectionPoint : FUnknown {
  virtual Result VST3_CALL connect(IConnectionPoint* other) = 0;
  virtual Result VST3_CALL disconnect(IConnectionPoint* other) = 0;
  virtual Result VST3_CALL notify(IMessage* message) = 0;
};
constexpr Uid kIConnectionPointIid = uidOf(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

}  // namespace vst3
