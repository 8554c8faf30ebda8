// The byte formats the fuzz targets decode, read front to back, and the writer the seed
// generator encodes its seeds with, so that both always agree on one layout.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

// Reads little-endian values; past the end every read answers zeros, so any input decodes.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  bool empty() const { return at_ == end_; }
  size_t left() const { return size_t(end_ - at_); }

  uint8_t u8() {
    uint8_t v = 0;
    read(&v, sizeof v);
    return v;
  }
  uint16_t u16() {
    uint16_t v = 0;
    read(&v, sizeof v);
    return v;
  }
  int32_t i32() {
    int32_t v = 0;
    read(&v, sizeof v);
    return v;
  }
  float f32() {
    float v = 0.0f;
    read(&v, sizeof v);
    return v;
  }
  // Up to count bytes into out; what the input does not supply is zero.
  void read(void* out, size_t count) {
    const size_t n = count < left() ? count : left();
    if (n > 0) std::memcpy(out, at_, n);
    if (n < count) std::memset(static_cast<uint8_t*>(out) + n, 0, count - n);
    at_ += n;
  }
  // The rest of the input.
  std::vector<uint8_t> rest() {
    std::vector<uint8_t> bytes(at_, end_);
    at_ = end_;
    return bytes;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

class ByteWriter {
 public:
  ByteWriter& u8(uint8_t v) { return put(&v, sizeof v); }
  ByteWriter& u16(uint16_t v) { return put(&v, sizeof v); }
  ByteWriter& i32(int32_t v) { return put(&v, sizeof v); }
  ByteWriter& f32(float v) { return put(&v, sizeof v); }
  ByteWriter& put(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// fuzz_chunk: flags, rate choice, tail length, kChunkNotes (note, velocity) pairs, then the body:
// the whole chunk as sent, or with kChunkStamped the 240 bytes of a record whose header is then
// made valid, followed by the tail.
constexpr uint8_t kChunkStamped = 1;
constexpr uint8_t kChunkPreset = 2;
constexpr uint8_t kChunkMisaligned = 4;  // the bytes start one past an aligned address
constexpr int kChunkNotes = 4;

// fuzz_events: u8 program, then operations, each one byte and its operands.
enum EventOp : uint8_t {
  EventOpSend,     // u8 count, count events, u8 count form (EventCountForm)
  EventOpBurst,    // u16 count, u8 status, u8 first note, i32 first delta, u8 delta step
  EventOpProcess,  // u16 frames (as int16: negative ones too)
  EventOpSuspend,  // u8: 0 suspends, else resumes
  EventOpCount
};
// An event: u8 kind (EventKind), for EventOther an i32 type, i32 deltaFrames, i32 byteSize (0:
// the record's own), 3 MIDI bytes.
enum EventKind : uint8_t { EventNull, EventMidi, EventSysEx, EventOther, EventKindCount };
// How numEvents states the list's length.
enum EventCountForm : uint8_t { CountExact, CountNegative, CountZero, CountFormCount };

// fuzz_host_operations: operations, each one byte and its operands.
enum HostOp : uint8_t {
  HostSetParameter,    // index, value
  HostGetParameter,    // index
  HostParameterTexts,  // u8 which (name, label, display), index
  HostSetProgram,      // index
  HostProgramNames,    // index for the indexed name
  HostSetProgramName,  // u8 length, that many bytes
  HostSampleRate,      // value
  HostBlockSize,       // i32
  HostRateAndBlock,    // i32 block, value rate
  HostMains,           // u8: 0 suspends, else resumes
  HostProcessState,    // u8: 0 stops, else starts
  HostChunkRoundTrip,  // u8 preset
  HostChunkEdited,     // u8 offset, u8 xor, i32 size change
  HostChunkBytes,      // u8 length, that many bytes
  HostRender,          // u16 frames, u8 count, count (status, data1, data2, i32 delta)
  HostEffectTexts,     // u8 canDo length, that many bytes
  HostQueries,         // i32 index, i32 value
  HostOpCount
};
// How an index operand is encoded: a u8 below kIndexRaw gives a small number around the table
// in question (-1 to its size), otherwise an i32 follows.
constexpr uint8_t kIndexRaw = 0xF0;
// How a float operand is encoded: a u8 choosing one of these values, or kValueRaw and the
// float's four bytes.
constexpr uint8_t kValueRaw = 0xFF;
inline const float kHostSpecialValues[] = {
    0.0f, 1.0f, 0.5f, 0.25f, 0.75f, -0.5f, 2.0f, -1.0f, 1.0000001f, 0.99999994f,
    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), FLT_MAX,
    -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(), 1e-30f, 1e30f,
    // Rates, usual and not.
    44100.0f, 48000.0f, 96000.0f, 192000.0f, 22050.0f, 8000.0f, 1000.0f, 100.0f, 99.0f, 1.0f,
    1536000.0f, 1536001.0f, 1e9f};

// The operands so encoded: a small index around the table (-1 to span) or, after kIndexRaw, any
// 32-bit one; a value; a small signed number (the byte less 2, so that -1, every key or channel,
// comes often); a text of up to longest of the input's bytes.
inline int32_t readIndex(ByteReader& in, int32_t span) {
  const uint8_t v = in.u8();
  if (v >= kIndexRaw) return in.i32();
  return int32_t(v % (span + 2)) - 1;
}
inline float readValue(ByteReader& in) {
  const uint8_t v = in.u8();
  if (v == kValueRaw) return in.f32();
  return kHostSpecialValues[v % std::size(kHostSpecialValues)];
}
inline int16_t readSmall(ByteReader& in) {
  return int16_t(int(in.u8()) - 2);
}
inline std::string readText(ByteReader& in, size_t longest) {
  std::string text(in.u8() % (longest + 1), '\0');
  in.read(text.data(), text.size());
  return text;
}

// fuzz_clap: operations, each one byte and its operands. Indexes and values are encoded as for
// fuzz_host_operations (kIndexRaw, kValueRaw).
enum ClapOp : uint8_t {
  ClapOpActivate,        // value rate, u16 largest block
  ClapOpDeactivate,      //
  ClapOpStart,           // start_processing
  ClapOpStop,            // stop_processing
  ClapOpReset,           //
  ClapOpProcess,         // u16 frames, u8 count, count events (below)
  ClapOpFlush,           // u8 count, count events
  ClapOpValue,           // id, value, u8 text room: get_value, value_to_text, text_to_value
  ClapOpTextToValue,     // id, u8 length, that many bytes
  ClapOpStateRoundTrip,  // u8 piece size
  ClapOpStateEdited,     // u8 offset, u8 xor, i32 size change, u8 piece size
  ClapOpStateBytes,      // u16 length, that many bytes
  ClapOpPreset,          // u8 kind, u8 length, that many bytes of the key
  ClapOpCount
};
// An event: u8 kind (ClapEventKind), u16 time, u8 size form (ClapSizeForm), then
//   note kinds: u8 key, u8 channel, u8 port (each less 2: -2 and up), value velocity
//   ClapKindMidi: u8 port, 3 bytes
//   ClapKindParam: id, value
//   ClapKindOther: u16 space, u16 type, 32 bytes of body
enum ClapEventKind : uint8_t {
  ClapKindNoteOn,
  ClapKindNoteOff,
  ClapKindChoke,
  ClapKindMidi,
  ClapKindParam,
  ClapKindOther,
  ClapKindCount
};
// What the header's size field claims: the record's own, one short, the header's alone, more.
enum ClapSizeForm : uint8_t { SizeExact, SizeShort, SizeHeader, SizeLonger, SizeFormCount };

// fuzz_vst3: operations, each one byte and its operands. Indexes and values are encoded as for
// fuzz_host_operations (kIndexRaw, kValueRaw).
enum Vst3Op : uint8_t {
  Vst3OpSetup,           // value rate, u16 largest block, u8 sample size: setupProcessing
  Vst3OpActive,          // u8: 0 deactivates, else activates
  Vst3OpProcessing,      // u8: 0 stops, else starts
  Vst3OpProcess,         // u16 frames, u8 count, count events, u8 count, count points (below)
  Vst3OpValue,           // id, value: the value's text, read back, and its plain value
  Vst3OpSetValue,        // id, value: setParamNormalized
  Vst3OpTextToValue,     // id, u8 length, that many bytes
  Vst3OpMapping,         // u8 bus, u8 channel, u16 controller (each as signed)
  Vst3OpStateRoundTrip,  // u8 piece size
  Vst3OpStateEdited,     // u8 offset, u8 xor, i32 size change, u8 piece size
  Vst3OpStateBytes,      // u16 length, that many bytes
  Vst3OpCount
};
// An event: u8 kind (Vst3EventKind), u16 offset (as int16), u8 bus, u8 pitch, u8 channel (each
// less 2: -2 and up), value velocity. A point: id, u16 offset (as int16), value.
enum Vst3EventKind : uint8_t { Vst3KindNoteOn, Vst3KindNoteOff, Vst3KindOther, Vst3KindCount };
