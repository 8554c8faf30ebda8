// Our own declarations of the VST 3 processing side: the component with its buses and state, the
// audio processor with its setup and block records, the event list with note events, and the
// queues of parameter changes a block carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst3/base.h"

namespace vst3 {

// Sets down the binary contract through which a host drives audio and events through a plug-in.
// The host queries the buses of IComponent, agrees on arrangements and a ProcessSetup with
// IAudioProcessor, activates the component, then calls process with one ProcessData per block.
// That record carries the audio buffers, the event lists and the parameter queues, whose offsets
// count samples from the start of the block. Records and virtual methods must keep their order,
// and the static assertions stop the build when a checked layout shifts.
enum MediaType : int32_t { kAudio = 0, kEvent = 1 };
// Unscoped enumerators convert to the int32_t parameters below without a cast, but their names
// land in vst3 itself and must stay unique there.
enum BusDirection : int32_t { kInput = 0, kOutput = 1 };
enum BusType : int32_t { kMain = 0, kAux = 1 };
enum BusFlags : uint32_t { kDefaultActive = 1 << 0 };

struct BusInfo {
  int32_t mediaType;
  int32_t direction;
  int32_t channelCount;
  String128 name;
  int32_t busType;
  uint32_t flags;
};
// Three 4-byte members and 256 bytes of name put busType at 12 + 256 = 268.
static_assert(offsetof(BusInfo, busType) == 268 && sizeof(BusInfo) == 276,
              "hosts read the bus record at these offsets");

struct RoutingInfo {
  int32_t mediaType;
  int32_t busIndex;
  int32_t channel;
};

using SpeakerArrangement = uint64_t;
// The 1 is an int, so this form suits low bits; a speaker at bit 32 or above needs a 64-bit left
// operand.
constexpr SpeakerArrangement kSpeakerLeft = 1 << 0;
constexpr SpeakerArrangement kSpeakerRight = 1 << 1;
constexpr SpeakerArrangement kStereoArrangement = kSpeakerLeft | kSpeakerRight;

struct IComponent : IPluginBase {
  // Receives the 16 raw bytes of a class id, not a terminated string, so string functions must not
  // be used on it.
  virtual Result VST3_CALL getControllerClassId(char* classId) = 0;
  virtual Result VST3_CALL setIoMode(int32_t mode) = 0;
  virtual int32_t VST3_CALL getBusCount(int32_t type, int32_t direction) = 0;
  virtual Result VST3_CALL getBusInfo(int32_t type, int32_t direction, int32_t index,
                                      BusInfo& bus) = 0;
  virtual Result VST3_CALL getRoutingInfo(RoutingInfo& in, RoutingInfo& out) = 0;
  // Indexes count separately for a type and direction: audio input 0 and event input 0 are two
  // buses.
  virtual Result VST3_CALL activateBus(int32_t type, int32_t direction, int32_t index,
                                       TBool state) = 0;
  // Follows setupProcessing; a new setup needs the component inactive again, so memory that
  // depends on the setup can be prepared here, outside process.
  virtual Result VST3_CALL setActive(TBool state) = 0;
  virtual Result VST3_CALL setState(IBStream* state) = 0;
  virtual Result VST3_CALL getState(IBStream* state) = 0;
};
constexpr Uid kIComponentIid = uidOf(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// Class flags and sub-categories of an audio module's class record.
enum ComponentFlags : uint32_t { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

enum SampleSize : int32_t { kSample32 = 0, kSample64 = 1 };
enum ProcessMode : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  // An upper bound for numSamples, which may be smaller and differ from block to block.
  int32_t maxSamplesPerBlock;
  double sampleRate;
};
static_assert(offsetof(ProcessSetup, sampleRate) == 16 && sizeof(ProcessSetup) == 24,
              "hosts pass the setup record at these offsets");

struct AudioBusBuffers {
  int32_t numChannels;
  // Bit n marks channel n as silent, so a stereo bus silent on both channels has 3.
  uint64_t silenceFlags;
  // The block's symbolicSampleSize tells which member is valid; the other would read samples at
  // the wrong width.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16 && sizeof(AudioBusBuffers) == 24,
              "hosts pass the bus buffers at these offsets");

struct IParameterChanges;
struct IEventList;
struct ProcessContext;

struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  // May be 0 when the host sends parameter changes without audio; handle the changes and leave the
  // buffers alone.
  int32_t numSamples;
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  // This pointer and those after it may be null, so test them before use.
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};
// Five int32_t make 20 bytes and padding brings inputs to 24; inputEvents is four pointers on, at
// 24 + 32 = 56. With 4-byte pointers inputs would fall at 20 and the build would stop.
static_assert(offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, inputEvents) == 56 &&
                  sizeof(ProcessData) == 80,
              "hosts pass the block record at these offsets");

struct IAudioProcessor : FUnknown {
  virtual Result VST3_CALL setBusArrangements(SpeakerArrangement* inputs, int32_t inputCount,
                                              SpeakerArrangement* outputs, int32_t outputCount) = 0;
  virtual Result VST3_CALL getBusArrangement(int32_t direction, int32_t index,
                                             SpeakerArrangement& arrangement) = 0;
  virtual Result VST3_CALL canProcessSampleSize(int32_t sampleSize) = 0;
  // A later change is announced through restartComponent with kLatencyChanged, as hosts do not ask
  // again for every block.
  virtual uint32_t VST3_CALL getLatencySamples() = 0;
  virtual Result VST3_CALL setupProcessing(ProcessSetup& setup) = 0;
  virtual Result VST3_CALL setProcessing(TBool state) = 0;
  // In realtime mode this runs on the audio thread, so it must not lock, allocate or wait.
  virtual Result VST3_CALL process(ProcessData& data) = 0;
  // 0 means no tail and the largest uint32_t an endless one.
  virtual uint32_t VST3_CALL getTailSamples() = 0;
};
constexpr Uid kIAudioProcessorIid = uidOf(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// Which parts of the host's transport record a processor reads; 0 for none.
struct IProcessContextRequirements : FUnknown {
  virtual uint32_t VST3_CALL getProcessContextRequirements() = 0;
};
constexpr Uid kIProcessContextRequirementsIid =
    uidOf(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

// Events. The union's largest member is a note expression text of 24 bytes, which sets the
// record at 48.
struct NoteOnEvent {
  int16_t channel;
  int16_t pitch;
  float tuning;
  float velocity;  // 0..1
  int32_t length;
  int32_t noteId;
};

// The order differs from NoteOnEvent: velocity is at byte 4 here but at 8 there, so check the
// event's type before reading either.
struct NoteOffEvent {
  int16_t channel;
  int16_t pitch;
  float velocity;  // 0..1
  int32_t noteId;
  float tuning;
};

enum EventType : uint16_t { kNoteOnEvent = 0, kNoteOffEvent = 1 };

struct Event {
  int32_t busIndex;
  int32_t sampleOffset;
  double ppqPosition;
  uint16_t flags;
  uint16_t type;
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    unsigned char room[24];
    // Gives the union pointer alignment, so it starts at 24; the note records alone need 4 and
    // would start at 20.
    const void* alignment;
  };
};
static_assert(offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24 && sizeof(Event) == 48,
              "hosts pass events at these offsets");

struct IEventList : FUnknown {
  virtual int32_t VST3_CALL getEventCount() = 0;
  virtual Result VST3_CALL getEvent(int32_t index, Event& event) = 0;
  virtual Result VST3_CALL addEvent(Event& event) = 0;
};
constexpr Uid kIEventListIid = uidOf(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

// Parameter changes: for each parameter a queue of values at sample offsets within the block.
using ParamId = uint32_t;

struct IParamValueQueue : FUnknown {
  virtual ParamId VST3_CALL getParameterId() = 0;
  virtual int32_t VST3_CALL getPointCount() = 0;
  virtual Result VST3_CALL getPoint(int32_t index, int32_t& sampleOffset, double& value) = 0;
  // The queue writes index, the place the point took.
  virtual Result VST3_CALL addPoint(int32_t sampleOffset, double value, int32_t& index) = 0;
};
constexpr Uid kIParamValueQueueIid = uidOf(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

struct IParameterChanges : FUnknown {
  virtual int32_t VST3_CALL getParameterCount() = 0;
  virtual IParamValueQueue* VST3_CALL getParameterData(int32_t index) = 0;
  // The returned queue belongs to this object, so the caller does not release it; index is
  // written, not read.
  virtual IParamValueQueue* VST3_CALL addParameterData(const ParamId& id, int32_t& index) = 0;
};
constexpr Uid kIParameterChangesIid = uidOf(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

}  // namespace vst3
