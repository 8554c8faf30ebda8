// Writes the fuzz targets' seed corpora (tests/fuzz/corpus/<target>/) from the real thing where
// there is one: chunks the module hands out, envelope rows in the text format persist writes,
// the test suite's MIDI files. Run it from the fuzz build when a format changes:
//   build-fuzz/tests/fuzz/fuzz_make_seeds tests/fuzz/corpus
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/patch_record.h"
#include "persist/diagnostic_files.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/clap_host/clap_host.h"
#include "tools/host/vst_host.h"
#include "tools/vst3_host/vst3_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string gRoot;

void save(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string folder = gRoot + "/" + target;
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written (does %s exist?)\n", path.c_str(), folder.c_str());
    std::exit(1);
  }
}

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    std::exit(1);
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes chunkOfProgram(int32_t program) {
  auto effect = startEffect();
  effect->dispatch(effSetProgram, 0, program);
  return chunkOf(*effect);
}

// --- fuzz_chunk ---

void chunkSeeds() {
  const uint8_t chord[kChunkNotes][2] = {{60, 100}, {64, 90}, {67, 80}, {0, 0}};
  auto seed = [&](uint8_t flags, uint8_t rate, uint8_t tail, const Bytes& body) {
    ByteWriter w;
    w.u8(flags).u8(rate).u8(tail).put(chord, sizeof chord).put(body.data(), body.size());
    return w.bytes();
  };
  save("fuzz_chunk", "stamped_program_1", seed(kChunkStamped, 0, 0, chunkOfProgram(1)));
  Bytes longer = chunkOfProgram(30);
  longer.resize(longer.size() + 8);
  save("fuzz_chunk", "stamped_tail_at_100hz", seed(kChunkStamped | kChunkPreset, 7, 8, longer));
  save("fuzz_chunk", "raw_program_60_at_48k_misaligned",
       seed(kChunkMisaligned, 1, 0, chunkOfProgram(60)));
  Bytes cut = chunkOfProgram(90);
  cut.resize(100);
  save("fuzz_chunk", "raw_cut_short", seed(0, 0, 0, cut));
}

// --- fuzz_patch_file ---

void patchFileSeeds() {
  for (int32_t program : {0, 12, 45}) {
    save("fuzz_patch_file", "program_" + std::to_string(program), chunkOfProgram(program));
  }
  // A longer file whose length field says so is still a patch.
  Bytes longer = chunkOfProgram(70);
  const int32_t length = int32_t(longer.size()) + 4;
  const int32_t check = ~length;
  std::memcpy(longer.data() + offsetof(PatchRecord, chunkSize), &length, sizeof length);
  std::memcpy(longer.data() + offsetof(PatchRecord, chunkSizeCheck), &check, sizeof check);
  longer.resize(size_t(length), 0);
  save("fuzz_patch_file", "longer_program_70", longer);
}

// --- fuzz_events ---

struct Event {
  uint8_t kind;
  int32_t delta;
  uint8_t status, data1, data2;
  int32_t byteSize = 0;
};

void send(ByteWriter& w, std::initializer_list<Event> events, uint8_t form = CountExact) {
  w.u8(EventOpSend).u8(uint8_t(events.size()));
  for (const Event& e : events) {
    w.u8(e.kind);
    if (e.kind == EventOther) w.i32(99);
    w.i32(e.delta).i32(e.byteSize).u8(e.status).u8(e.data1).u8(e.data2);
  }
  w.u8(form);
}

void process(ByteWriter& w, int16_t frames) {
  w.u8(EventOpProcess).u16(uint16_t(frames));
}

void eventSeeds() {
  {
    ByteWriter w;
    w.u8(5);
    send(w, {{EventMidi, 0, 0x90, 60, 100},
             {EventMidi, 10, 0x90, 64, 80},
             {EventMidi, 100, 0x90, 67, 127},
             {EventMidi, 120, 0xB0, 7, 90},
             {EventMidi, 130, 0xB0, 10, 20},
             {EventMidi, 135, 0xB0, 10, 63},
             {EventMidi, 140, 0xB0, 11, 100},
             {EventMidi, 150, 0xB0, 1, 64},
             {EventMidi, 160, 0xB0, 101, 0},
             {EventMidi, 161, 0xB0, 100, 0},
             {EventMidi, 162, 0xB0, 6, 12},
             {EventMidi, 200, 0xE0, 0x00, 0x7F}});
    process(w, 256);
    send(w, {{EventMidi, 5, 0xE0, 0x00, 0x40},
             {EventMidi, 30, 0x80, 60, 0},
             {EventMidi, 40, 0x90, 64, 0},
             {EventMidi, 50, 0xB0, 123, 0}});
    process(w, 256);
    process(w, 512);
    save("fuzz_events", "notes_and_controllers", w.bytes());
  }
  {
    ByteWriter w;
    w.u8(40);
    send(w, {{EventNull, 0, 0, 0, 0},
             {EventMidi, -50, 0x90, 62, 100},
             {EventSysEx, 3, 0xF0, 0x7E, 0x7F},
             {EventOther, 7, 0x90, 70, 100},
             {EventMidi, 1 << 30, 0x90, 72, 100, -1},
             {EventMidi, 20, 0x91, 0xFF, 0xFF}});
    process(w, 64);
    send(w, {{EventMidi, 0, 0x90, 65, 100}}, CountNegative);
    send(w, {{EventMidi, 0, 0x90, 66, 100}}, CountZero);
    w.u8(EventOpSuspend).u8(0);
    send(w, {{EventMidi, 0, 0x90, 67, 100}});
    process(w, 32);
    w.u8(EventOpSuspend).u8(1);
    process(w, 0);
    process(w, -5);
    process(w, 1);
    process(w, 4000);
    save("fuzz_events", "faulty_lists", w.bytes());
  }
  {
    // More events than the queue holds at first, so that it grows.
    ByteWriter w;
    w.u8(20);
    w.u8(EventOpBurst).u16(1500).u8(0x90).u8(36).i32(0).u8(0);
    process(w, 128);
    w.u8(EventOpBurst).u16(300).u8(0xB0).u8(0).i32(-20).u8(3);
    process(w, 1024);
    save("fuzz_events", "burst", w.bytes());
  }
}

// --- fuzz_host_operations ---

uint8_t special(float value) {
  for (uint8_t i = 0; i < std::size(kHostSpecialValues); ++i)
    if (kHostSpecialValues[i] == value) return i;
  std::fprintf(stderr, "%g is not a special value\n", double(value));
  std::exit(1);
}

ByteWriter& rawValue(ByteWriter& w, float value) {
  return w.u8(kValueRaw).f32(value);
}

ByteWriter& smallIndex(ByteWriter& w, int32_t index) {
  return w.u8(uint8_t(index + 1));
}

void renderOp(ByteWriter& w, uint16_t frames, std::initializer_list<MidiMessage> messages) {
  w.u8(HostRender).u16(frames).u8(uint8_t(messages.size()));
  for (const MidiMessage& m : messages)
    w.u8(m.status).u8(m.data1).u8(m.data2).i32(m.deltaFrames);
}

void hostSeeds() {
  {
    // What a host does on loading the plug-in and playing a little.
    ByteWriter w;
    w.u8(HostEffectTexts).u8(16).put("receiveVstEvents", 16);
    w.u8(HostEffectTexts).u8(19).put("receiveVstMidiEvent", 19);
    for (int32_t i = 0; i < 24; ++i) {
      w.u8(HostGetParameter);
      smallIndex(w, i);
      w.u8(HostParameterTexts).u8(2);
      smallIndex(w, i);
    }
    w.u8(HostProgramNames);
    smallIndex(w, 7);
    w.u8(HostSetProgram);
    smallIndex(w, 3);
    renderOp(w, 512, {{0, 0x90, 60, 100}, {100, 0x90, 67, 90}});
    w.u8(HostSetParameter);
    smallIndex(w, 5);
    w.u8(special(0.25f));
    w.u8(HostChunkRoundTrip).u8(0);
    renderOp(w, 512, {{10, 0x80, 60, 0}, {20, 0x80, 67, 0}});
    save("fuzz_host_operations", "startup_and_play", w.bytes());
  }
  {
    // Values no host should send.
    ByteWriter w;
    for (int32_t i : {2, 4, 6, 8, 17, 23}) {
      w.u8(HostSetParameter);
      smallIndex(w, i);
      rawValue(w, i % 4 == 0 ? std::numeric_limits<float>::infinity()
                             : std::numeric_limits<float>::quiet_NaN());
    }
    renderOp(w, 256, {{0, 0x90, 64, 127}});
    w.u8(HostSampleRate);
    rawValue(w, 0.0f);
    renderOp(w, 256, {});
    w.u8(HostSampleRate);
    rawValue(w, 100.0f);
    w.u8(HostBlockSize).i32(0);
    w.u8(HostBlockSize).i32(1);
    renderOp(w, 300, {{5, 0x90, 65, 127}});
    w.u8(HostSetProgram).u8(kIndexRaw).i32(INT32_MIN);
    w.u8(HostSetProgram);
    smallIndex(w, 96);
    w.u8(HostProgramNames).u8(kIndexRaw).i32(-1000);
    w.u8(HostChunkEdited).u8(offsetof(PatchRecord, wave)).u8(0x7F).i32(0);
    w.u8(HostChunkEdited).u8(offsetof(PatchRecord, chunkSize)).u8(0).i32(-100);
    w.u8(HostChunkBytes).u8(4).put("\x00\x01\x02\x03", 4);
    w.u8(HostSetProgramName).u8(30).put("a name longer than any program", 30);
    w.u8(HostQueries).i32(-1).i32(1);
    renderOp(w, 256, {});
    save("fuzz_host_operations", "faulty_values", w.bytes());
  }
  {
    // The host reconfigures while suspended, and once while playing.
    ByteWriter w;
    w.u8(HostMains).u8(0);
    w.u8(HostSampleRate);
    rawValue(w, 48000.0f);
    w.u8(HostBlockSize).i32(64);
    w.u8(HostMains).u8(1);
    w.u8(HostProcessState).u8(1);
    renderOp(w, 64, {{0, 0x90, 48, 100}});
    w.u8(HostRateAndBlock).i32(128);
    rawValue(w, 96000.0f);
    renderOp(w, 128, {});
    w.u8(HostMains).u8(0);
    renderOp(w, 128, {{0, 0x80, 48, 0}});
    w.u8(HostChunkRoundTrip).u8(1);
    w.u8(HostProcessState).u8(0);
    save("fuzz_host_operations", "suspend_and_reconfigure", w.bytes());
  }
  {
    // The first finding: a block size of a billion frames once claimed gigabytes of buffers.
    ByteWriter w;
    w.u8(HostBlockSize).i32(1207959680);
    renderOp(w, 2048, {{0, 0x90, 60, 100}});
    save("fuzz_host_operations", "huge_block_size", w.bytes());
  }
}

// --- fuzz_debug_txt ---

// The first line and the three envelope lines of the text persist exports for a program: the
// rows a developer copies into debug.txt.
Bytes envelopeRowsOf(int32_t program, const std::string& scratch) {
  const Bytes chunk = chunkOfProgram(program);
  PatchRecord record;
  std::memcpy(&record, chunk.data(), sizeof record);
  if (!writePatchSource(scratch.c_str(), record)) {
    std::fprintf(stderr, "%s: cannot be written\n", scratch.c_str());
    std::exit(1);
  }
  const Bytes text = readAll(scratch);
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t c : text) {
    line += char(c);
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  const std::string rows = lines.at(0) + lines.at(11) + lines.at(12) + lines.at(13);
  return Bytes(rows.begin(), rows.end());
}

void debugTextSeeds() {
  char scratch[] = "/tmp/kestrune-seeds-XXXXXX";
  const int fd = mkstemp(scratch);
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  close(fd);
  save("fuzz_debug_txt", "rows_of_program_1", envelopeRowsOf(1, scratch));
  save("fuzz_debug_txt", "rows_of_program_50", envelopeRowsOf(50, scratch));
  unlink(scratch);
  const std::string odd =
      "caption\n"
      "64, -128, 100, 99999999999, -5, 0, 0, 10, 20,\n"
      "  1,2 ,3\n" +
      std::string(300, '7') + ", 1, 2\n";
  save("fuzz_debug_txt", "odd_rows", Bytes(odd.begin(), odd.end()));
}

// --- fuzz_midi_file ---

Bytes track(const Bytes& events) {
  ByteWriter w;
  w.put("MTrk", 4);
  const uint32_t n = uint32_t(events.size());
  const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  w.put(length, 4).put(events.data(), events.size());
  return w.bytes();
}

Bytes header(uint8_t format, uint8_t tracks, uint8_t ticks) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, format, 0, tracks, 0, ticks};
}

void midiSeeds() {
  for (const char* name : {"channels_and_tempo.mid", "truncated.mid"}) {
    save("fuzz_midi_file", name, readAll(std::string(KESTRUNE_TEST_DATA) + "/" + name));
  }
  // One note with running status, format 0.
  Bytes single = header(0, 1, 96);
  const Bytes note = track({0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
  single.insert(single.end(), note.begin(), note.end());
  save("fuzz_midi_file", "one_note.mid", single);
  // Format 1: tempo map, text and sysex left out, a chunk of another type, a track without its
  // end event.
  Bytes song = header(1, 2, 120);
  const Bytes tempo =
      track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x01, 0x02, 'h', 'i',
             0x83, 0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xFF, 0x2F, 0x00});
  const Bytes other = {'X', 'x', 'x', 'x', 0, 0, 0, 2, 1, 2};
  const Bytes notes = track({0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x00, 0xC1, 0x05, 0x10, 0xE1,
                             0x00, 0x50, 0x00, 0x91, 0x40, 0x70, 0x81, 0x00, 0x40, 0x00});
  for (const Bytes* part : {&tempo, &other, &notes})
    song.insert(song.end(), part->begin(), part->end());
  save("fuzz_midi_file", "tempo_map_and_sysex.mid", song);
}

// --- fuzz_clap ---

// The program, after the 24 parameters.
constexpr clap_id kClapProgramId = 24;

struct ClapNote {
  uint8_t kind;
  uint16_t time;
  int16_t key, channel;
  float velocity;
};

ByteWriter& clapNote(ByteWriter& w, const ClapNote& n, uint8_t form = SizeExact) {
  w.u8(n.kind).u16(n.time).u8(form);
  w.u8(uint8_t(n.key + 2)).u8(uint8_t(n.channel + 2)).u8(2);
  return rawValue(w, n.velocity);
}

ByteWriter& clapParam(ByteWriter& w, uint16_t time, int32_t id, float value) {
  w.u8(ClapKindParam).u16(time).u8(SizeExact);
  smallIndex(w, id);
  return rawValue(w, value);
}

// The state the CLAP module saves with the program chosen.
Bytes clapStateOfProgram(int32_t program) {
  const ClapModule module(KESTRUNE_CLAP_MODULE);
  ClapInstance plugin(module);
  ClapEventList events;
  events.param(0, kClapProgramId, program);
  plugin.flush(events);
  Bytes state;
  if (!module.ok() || !plugin.ok() || !plugin.saveState(state)) {
    std::fprintf(stderr, "%s: no state saved\n", KESTRUNE_CLAP_MODULE);
    std::exit(1);
  }
  return state;
}

void clapSeeds() {
  {
    // What a host does on loading the plug-in and playing a little.
    ByteWriter w;
    for (int32_t i = 0; i < 25; ++i) {
      w.u8(ClapOpValue);
      smallIndex(w, i);
      w.u8(special(0.5f)).u8(255);
    }
    w.u8(ClapOpActivate).u8(special(48000.0f)).u16(512);
    w.u8(ClapOpStart);
    w.u8(ClapOpProcess).u16(512).u8(3);
    clapNote(w, {ClapKindNoteOn, 10, 60, 0, 0.8f});
    clapParam(w, 200, 5, 800.0f);
    clapNote(w, {ClapKindNoteOn, 300, 67, 1, 0.5f});
    w.u8(ClapOpStateRoundTrip).u8(0);
    w.u8(ClapOpProcess).u16(512).u8(2);
    w.u8(ClapKindMidi).u16(5).u8(SizeExact).u8(0).u8(0xB0).u8(1).u8(64);
    clapNote(w, {ClapKindNoteOff, 100, 60, 0, 0.0f});
    w.u8(ClapOpFlush).u8(1);
    clapParam(w, 0, 24, 7.0f);
    w.u8(ClapOpPreset).u8(kClapPresetLocationPlugin).u8(2).put("12", 2);
    w.u8(ClapOpProcess).u16(256).u8(1);
    clapNote(w, {ClapKindChoke, 0, -1, -1, 0.0f});
    w.u8(ClapOpStop).u8(ClapOpDeactivate);
    save("fuzz_clap", "startup_and_play", w.bytes());
  }
  {
    // Calls out of order and events no host should send.
    ByteWriter w;
    w.u8(ClapOpProcess).u16(64).u8(0);
    w.u8(ClapOpStart);
    w.u8(ClapOpActivate).u8(special(0.0f)).u16(64);
    w.u8(ClapOpActivate);
    rawValue(w, std::numeric_limits<float>::quiet_NaN()).u16(64);
    w.u8(ClapOpActivate).u8(special(44100.0f)).u16(0);
    w.u8(ClapOpActivate).u8(special(44100.0f)).u16(32);
    w.u8(ClapOpActivate).u8(special(96000.0f)).u16(32);
    w.u8(ClapOpStart).u8(ClapOpStart);
    w.u8(ClapOpProcess).u16(300).u8(9);
    clapNote(w, {ClapKindNoteOn, 250, 60, 0, 1.0f});
    clapNote(w, {ClapKindNoteOn, 20, 64, 0, 2.0f});
    clapNote(w, {ClapKindNoteOn, 9000, 67, 15, 0.5f});
    clapNote(w, {ClapKindNoteOn, 0, 200, 16, std::numeric_limits<float>::quiet_NaN()});
    clapNote(w, {ClapKindNoteOff, 10, -1, -1, -1.0f}, SizeShort);
    clapParam(w, 40000, 23, std::numeric_limits<float>::infinity());
    clapParam(w, 5, 99, 1.0f);
    w.u8(ClapKindParam).u16(6).u8(SizeLonger).u8(kIndexRaw).i32(-1);
    rawValue(w, 1e30f);
    w.u8(ClapKindOther).u16(0).u8(SizeHeader).u16(1).u16(kClapEventMidiSysex);
    w.put(Bytes(32, 0xEE).data(), 32);
    w.u8(ClapOpReset);
    w.u8(ClapOpProcess).u16(2048).u8(0);
    w.u8(ClapOpStop);
    w.u8(ClapOpProcess).u16(64).u8(0);
    w.u8(ClapOpDeactivate).u8(ClapOpDeactivate);
    w.u8(ClapOpFlush).u8(2);
    clapParam(w, 0, 24, 95.0f);
    clapParam(w, 0, 24, -3.0f);
    w.u8(ClapOpTextToValue);
    smallIndex(w, 4);
    w.u8(7).put("1500 Hz", 7);
    w.u8(ClapOpTextToValue);
    smallIndex(w, 8);
    w.u8(5).put("Sin-N", 5);
    w.u8(ClapOpValue);
    smallIndex(w, 17);
    rawValue(w, 42.0f).u8(3);
    save("fuzz_clap", "faulty_order", w.bytes());
  }
  {
    // State streams: a real one in pieces, edited ones, cut and made-up ones; presets by any key.
    const Bytes state = clapStateOfProgram(30);
    ByteWriter w;
    w.u8(ClapOpStateBytes).u16(uint16_t(state.size())).put(state.data(), state.size());
    w.u8(ClapOpStateRoundTrip).u8(7);
    w.u8(ClapOpStateEdited).u8(8).u8(0x60).i32(0).u8(1);
    w.u8(ClapOpStateEdited).u8(40).u8(0xFF).i32(0).u8(0);
    w.u8(ClapOpStateEdited).u8(0).u8(0).i32(-100).u8(0);
    w.u8(ClapOpStateEdited).u8(0).u8(0).i32(1).u8(3);
    w.u8(ClapOpStateBytes).u16(12).put(state.data(), 12);
    w.u8(ClapOpPreset).u8(kClapPresetLocationPlugin).u8(2).put("96", 2);
    w.u8(ClapOpPreset).u8(kClapPresetLocationPlugin).u8(2).put("-1", 2);
    w.u8(ClapOpPreset).u8(kClapPresetLocationFile).u8(1).put("3", 1);
    w.u8(ClapOpActivate).u8(special(44100.0f)).u16(128);
    w.u8(ClapOpStart);
    w.u8(ClapOpProcess).u16(128).u8(1);
    clapNote(w, {ClapKindNoteOn, 0, 48, 0, 0.7f});
    w.u8(ClapOpStateRoundTrip).u8(0);
    w.u8(ClapOpProcess).u16(128).u8(0);
    save("fuzz_clap", "state_streams", w.bytes());
  }
}

// --- fuzz_vst3 ---

// The program, after the 24 parameters; then the MIDI controllers, pitch bend first.
constexpr int32_t kVst3ProgramId = 24;
constexpr int32_t kVst3PitchBendId = 25;

struct Vst3Note {
  uint8_t kind;
  int16_t offset;
  int16_t pitch, channel;
  float velocity;
};

ByteWriter& vst3Note(ByteWriter& w, const Vst3Note& n, int16_t bus = 0) {
  w.u8(n.kind).u16(uint16_t(n.offset)).u8(uint8_t(bus + 2));
  w.u8(uint8_t(n.pitch + 2)).u8(uint8_t(n.channel + 2));
  return rawValue(w, n.velocity);
}

ByteWriter& vst3Point(ByteWriter& w, int32_t id, int16_t offset, float value) {
  smallIndex(w, id);
  w.u16(uint16_t(offset));
  return rawValue(w, value);
}

// The state the VST 3 bundle saves with the program chosen.
Bytes vst3StateOfProgram(int32_t program) {
  const Vst3Module module(KESTRUNE_VST3_BUNDLE);
  Bytes state;
  if (module.ok()) {
    Vst3Instance plugin(module);
    if (plugin.ok() &&
        plugin.controller()->setParamNormalized(kVst3ProgramId, program / 95.0) ==
            vst3::kResultOk &&
        plugin.saveState(state))
      return state;
  }
  std::fprintf(stderr, "%s: no state saved\n", KESTRUNE_VST3_BUNDLE);
  std::exit(1);
}

void vst3Seeds() {
  {
    // What a host does on loading the plug-in and playing a little.
    ByteWriter w;
    for (int32_t i = 0; i < 26; ++i) {
      w.u8(Vst3OpValue);
      smallIndex(w, i);
      w.u8(special(0.5f));
    }
    w.u8(Vst3OpSetup).u8(vst3::kSample32).u8(special(48000.0f)).u16(512);
    w.u8(Vst3OpActive).u8(1).u8(Vst3OpProcessing).u8(1);
    w.u8(Vst3OpProcess).u16(512).u8(2);
    vst3Note(w, {Vst3KindNoteOn, 10, 60, 0, 0.8f});
    vst3Note(w, {Vst3KindNoteOn, 300, 67, 1, 0.5f});
    w.u8(2);
    vst3Point(w, 5, 200, 0.3f);
    vst3Point(w, kVst3PitchBendId, 250, 0.7f);
    w.u8(Vst3OpStateRoundTrip).u8(0);
    w.u8(Vst3OpProcess).u16(512).u8(1);
    vst3Note(w, {Vst3KindNoteOff, 100, 60, 0, 0.0f});
    w.u8(1);
    vst3Point(w, kVst3ProgramId, 0, 7 / 95.0f);
    w.u8(Vst3OpMapping).u8(0).u8(0).u16(7);
    w.u8(Vst3OpProcessing).u8(0).u8(Vst3OpActive).u8(0);
    save("fuzz_vst3", "startup_and_play", w.bytes());
  }
  {
    // Calls out of order and notes and points no host should send.
    ByteWriter w;
    w.u8(Vst3OpProcess).u16(64).u8(0).u8(0);
    w.u8(Vst3OpProcessing).u8(1);
    w.u8(Vst3OpSetup).u8(vst3::kSample64).u8(special(44100.0f)).u16(64);
    w.u8(Vst3OpSetup).u8(vst3::kSample32).u8(special(0.0f)).u16(64);
    w.u8(Vst3OpSetup).u8(vst3::kSample32).u8(special(96000.0f)).u16(32);
    w.u8(Vst3OpActive).u8(1).u8(Vst3OpActive).u8(1).u8(Vst3OpProcessing).u8(1);
    w.u8(Vst3OpProcess).u16(300).u8(5);
    vst3Note(w, {Vst3KindNoteOn, 250, 60, 0, 1.0f});
    vst3Note(w, {Vst3KindNoteOn, 20, 64, 0, 2.0f});
    vst3Note(w, {Vst3KindNoteOn, 9000, 67, 15, 0.5f});
    vst3Note(w, {Vst3KindNoteOn, -5, 200, 16, std::numeric_limits<float>::quiet_NaN()});
    vst3Note(w, {Vst3KindOther, 10, 1, 3, 0.0f}, 1);
    w.u8(3);
    vst3Point(w, 23, 30000, std::numeric_limits<float>::infinity());
    vst3Point(w, 99, 5, 1.0f);
    vst3Point(w, 8, -40, -3.0f);
    w.u8(Vst3OpProcess).u16(2048).u8(0).u8(0);
    w.u8(Vst3OpActive).u8(0);
    w.u8(Vst3OpProcess).u16(0).u8(0).u8(1);
    vst3Point(w, kVst3ProgramId, 0, 1.0f);
    w.u8(Vst3OpTextToValue);
    smallIndex(w, 4);
    w.u8(7).put("1500 Hz", 7);
    w.u8(Vst3OpTextToValue);
    smallIndex(w, 8);
    w.u8(5).put("Sin-N", 5);
    w.u8(Vst3OpSetValue);
    smallIndex(w, 17);
    rawValue(w, 42.0f);
    save("fuzz_vst3", "faulty_order", w.bytes());
  }
  {
    // State streams: a real one in pieces, edited ones, cut and made-up ones.
    const Bytes state = vst3StateOfProgram(30);
    ByteWriter w;
    w.u8(Vst3OpStateBytes).u16(uint16_t(state.size())).put(state.data(), state.size());
    w.u8(Vst3OpStateRoundTrip).u8(7);
    w.u8(Vst3OpStateEdited).u8(8).u8(0x60).i32(0).u8(1);
    w.u8(Vst3OpStateEdited).u8(40).u8(0xFF).i32(0).u8(0);
    w.u8(Vst3OpStateEdited).u8(0).u8(0).i32(-100).u8(0);
    w.u8(Vst3OpStateEdited).u8(0).u8(0).i32(1).u8(3);
    w.u8(Vst3OpStateBytes).u16(12).put(state.data(), 12);
    w.u8(Vst3OpSetup).u8(vst3::kSample32).u8(special(44100.0f)).u16(128);
    w.u8(Vst3OpActive).u8(1).u8(Vst3OpProcessing).u8(1);
    w.u8(Vst3OpProcess).u16(128).u8(1);
    vst3Note(w, {Vst3KindNoteOn, 0, 48, 0, 0.7f});
    w.u8(0);
    w.u8(Vst3OpStateRoundTrip).u8(0);
    w.u8(Vst3OpProcess).u16(128).u8(0).u8(0);
    save("fuzz_vst3", "state_streams", w.bytes());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  chunkSeeds();
  patchFileSeeds();
  eventSeeds();
  hostSeeds();
  debugTextSeeds();
  midiSeeds();
  clapSeeds();
  vst3Seeds();
  return 0;
}
