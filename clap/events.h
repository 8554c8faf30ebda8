// Our own declarations of the CLAP event records and the process record: what the host hands
// the audio thread in one call, and what the plug-in hands back.
#pragma once

#include <cstdint>

#include "clap/entry.h"

extern "C" {

struct clap_event_header_t {
  uint32_t size;  // of the whole event, header included
  uint32_t time;  // frame offset within the block
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

constexpr uint16_t kClapCoreEventSpace = 0;

enum : uint16_t {
  kClapEventNoteOn = 0,
  kClapEventNoteOff = 1,
  kClapEventNoteChoke = 2,
  kClapEventNoteEnd = 3,
  kClapEventNoteExpression = 4,
  kClapEventParamValue = 5,
  kClapEventParamMod = 6,
  kClapEventParamGestureBegin = 7,
  kClapEventParamGestureEnd = 8,
  kClapEventTransport = 9,
  kClapEventMidi = 10,
  kClapEventMidiSysex = 11,
  kClapEventMidi2 = 12,
};

enum : uint32_t {
  kClapEventIsLive = 1u << 0,
  kClapEventDontRecord = 1u << 1,
};

struct clap_event_note_t {
  clap_event_header_t header;
  int32_t note_id;  // -1 for none
  int16_t port_index;
  int16_t channel;  // -1 for every channel
  int16_t key;      // -1 for every key
  double velocity;  // 0..1
};

struct clap_event_param_value_t {
  clap_event_header_t header;
  clap_id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};

struct clap_event_param_gesture_t {
  clap_event_header_t header;
  clap_id param_id;
};

struct clap_event_midi_t {
  clap_event_header_t header;
  uint16_t port_index;
  uint8_t data[3];
};

struct clap_input_events_t {
  void* ctx;
  uint32_t(CLAP_CALL* size)(const clap_input_events_t* list);
  const clap_event_header_t*(CLAP_CALL* get)(const clap_input_events_t* list, uint32_t index);
};

struct clap_output_events_t {
  void* ctx;
  bool(CLAP_CALL* try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
};

struct clap_audio_buffer_t {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;
};

struct clap_event_transport_t;

struct clap_process_t {
  int64_t steady_time;  // -1 when the host has none
  uint32_t frames_count;
  const clap_event_transport_t* transport;
  const clap_audio_buffer_t* audio_inputs;
  clap_audio_buffer_t* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events_t* in_events;
  const clap_output_events_t* out_events;
};

}  // extern "C"
