// The render tool's MIDI file reader on its own: damaged and unusual files refused with what is
// wrong and where, before the MIDI library sees them, and well-formed ones read into channel
// messages at the times their tempo map gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/render/midi_check.h"
#include "tools/render/midi_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes be32(uint32_t value) {
  return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// Each test runs in a process of its own, several at once, so each writes a file of its own.
fs::path scratchFile() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return fs::path(::testing::TempDir()) /
         ("midi_" + std::string(test->name()) + "_" + std::to_string(getpid()) + ".mid");
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t length = 6) {
  Bytes bytes = join({{'M', 'T', 'h', 'd'}, be32(length)});
  for (uint16_t field : {format, tracks, division}) {
    bytes.push_back(uint8_t(field >> 8));
    bytes.push_back(uint8_t(field));
  }
  bytes.resize(8 + length);  // longer headers carry fields a reader skips
  return bytes;
}

Bytes track(const Bytes& events) {
  return join({{'M', 'T', 'r', 'k'}, be32(uint32_t(events.size())), events});
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
const Bytes kNote = {0x00, 0x90, 0x3C, 0x64};

Bytes song(const Bytes& events) {
  return join({header(0, 1, 96), track(events)});
}

struct DamageCase {
  const char* why;
  Bytes file;
  const char* says;
};

const DamageCase kDamaged[] = {
    {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "MThd"},
    {"short header", join({header(0, 1, 96, 5), track(kEnd)}), "header of 5 bytes"},
    {"header past the end",
     {'M', 'T', 'h', 'd', 0, 0, 0, 40, 0, 0, 0, 1, 0, 96},
     "cut short inside its header"},
    {"format 2", join({header(2, 1, 96), track(kEnd)}), "format 2"},
    {"format 3", join({header(3, 1, 96), track(kEnd)}), "format 3"},
    {"no tracks", header(1, 0, 96), "no tracks"},
    {"format 0 with two tracks", join({header(0, 2, 96), track(kEnd), track(kEnd)}),
     "format 0 but says it holds 2 tracks"},
    {"SMPTE timing", join({header(0, 1, 0xE728), track(kEnd)}), "SMPTE"},
    {"no ticks per quarter", join({header(0, 1, 0), track(kEnd)}), "0 ticks"},
    {"fewer tracks than said", join({header(1, 3, 96), track(kEnd), track(kEnd)}),
     "ends after 2 of its 3 tracks"},
    {"track longer than the file", join({header(0, 1, 96), {'M', 'T', 'r', 'k'}, be32(100), kNote}),
     "track 1 at byte 14 says it holds 100 bytes, but only 4 follow"},
    {"delta time of five bytes", song({0x81, 0x82, 0x83, 0x84, 0x05, 0x90, 0x3C, 0x64}),
     "longer than 4 bytes"},
    {"delta time cut off", song({0x00, 0x90, 0x3C, 0x64, 0x81}), "ends inside a delta time"},
    {"delta time and no event", song({0x00, 0x90, 0x3C, 0x64, 0x10}), "ends after a delta time"},
    {"running status with no status", song({0x00, 0x3C, 0x64}), "without a status byte"},
    {"status byte as data", song({0x00, 0x90, 0x3C, 0x90, 0x3C, 0x64}),
     "byte 23: a 0x90 message holds 0x90"},
    {"message cut off", song({0x00, 0x90, 0x3C}), "ends inside a 0x90 message"},
    {"short tempo", song({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "tempo change of 2 bytes"},
    {"meta past the end", song({0x00, 0xFF, 0x01, 0x10, 'a', 'b'}),
     "meta event of 16 bytes runs past"},
    {"sysex past the end", song({0x00, 0xF0, 0x7F, 0x01}), "system-exclusive message of 127"},
    {"system message", song({0x00, 0xF2, 0x00, 0x00}), "system message 0xF2"},
    {"beyond the longest track",
     song({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64, 0x01, 0x80, 0x3C, 0x00}),
     "runs past 268435455 ticks"},
};

TEST(MidiFileCheck, DamagedFilesAreRefusedWithWhatAndWhere) {
  for (const DamageCase& damage : kDamaged) {
    SCOPED_TRACE(damage.why);
    Bytes reduced;
    MidiFileLayout layout;
    std::string error;
    EXPECT_FALSE(reduceMidiFile(damage.file, reduced, layout, error));
    EXPECT_NE(error.find(damage.says), std::string::npos) << error;
  }
}

// Every cut of a good file, and every single-byte change of its tracks, is either refused or
// read without harm; under the sanitizers this shows that nothing reads out of bounds.
TEST(MidiFileCheck, EveryCutAndEveryByteChangeIsSafe) {
  std::ifstream in(fs::path(KESTRUNE_TEST_DATA) / "channels_and_tempo.mid", std::ios::binary);
  const Bytes good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(good.size(), 100u);
  const fs::path path = scratchFile();
  auto tryFile = [&](const Bytes& file) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    MidiSong song;
    std::string error;
    if (!readMidiFile(path.string(), song, error)) {
      EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
    }
  };
  for (size_t length = 0; length < good.size(); ++length) {
    tryFile(Bytes(good.begin(), good.begin() + std::ptrdiff_t(length)));
  }
  for (size_t at = 14; at < good.size(); ++at) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
      Bytes changed = good;
      changed[at] = value;
      tryFile(changed);
    }
  }
  fs::remove(path);
}

struct Expected {
  double seconds;
  uint8_t status, data1, data2;
};

void expectEvents(const MidiSong& song, std::initializer_list<Expected> expected) {
  ASSERT_EQ(song.events.size(), expected.size());
  size_t i = 0;
  for (const Expected& want : expected) {
    const MidiFileEvent& got = song.events[i++];
    SCOPED_TRACE(i);
    EXPECT_NEAR(got.seconds, want.seconds, 1e-9);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.data1, want.data1);
    EXPECT_EQ(got.data2, want.data2);
  }
}

MidiSong readBytes(const Bytes& file) {
  const fs::path path = scratchFile();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  MidiSong song;
  std::string error;
  EXPECT_TRUE(readMidiFile(path.string(), song, error)) << error;
  fs::remove(path);
  return song;
}

// What the MIDI library alone misreads: a meta event longer than 127 bytes (its length takes
// two bytes), a sysex message, and a track that stops without its end event.
TEST(MidiFileRead, LongMetaSysexAndMissingEndOfTrackAreTaken) {
  Bytes events = {0x00, 0xFF, 0x01, 0x81, 0x48};  // 200 bytes of text
  events.insert(events.end(), 200, 'x');
  events.insert(events.end(), {0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7});
  // A note, and 96 ticks (half a second at the default tempo) later its end by running status.
  events.insert(events.end(), {0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00});
  const MidiSong read = readBytes(song(events));
  expectEvents(read, {{0.0, 0x90, 0x3C, 0x64}, {0.5, 0x90, 0x3C, 0x00}});
  EXPECT_EQ(read.notes, 1);
  EXPECT_DOUBLE_EQ(read.lastEventSeconds, 0.5);
}

// Format 1 with a header longer than six bytes and a chunk of an unknown type between tracks:
// the tempo track's change applies to the other tracks, which merge in time order, and at one
// time the earlier track comes first.
TEST(MidiFileRead, TracksMergeInTimeOrderUnderTheirSharedTempoMap) {
  const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 a minute
                       0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 60 from tick 96
                       0x00, 0xFF, 0x2F, 0x00};
  const Bytes first = {0x60, 0x90, 0x3C, 0x64,  // tick 96: 0.5 s
                       0x60, 0xE0, 0x00, 0x50,  // tick 192: 0.5 s + one beat at 60
                       0x00, 0xFF, 0x2F, 0x00};
  const Bytes second = {0x00, 0xB1, 0x07, 0x64,  // tick 0
                        0x60, 0xC1, 0x05,        // tick 96, after the first track's note
                        0x00, 0xFF, 0x2F, 0x00};
  const Bytes file = join({header(1, 3, 96, 8),
                           track(tempo),
                           track(first),
                           {'X', 'f', 'o', 'o', 0, 0, 0, 2, 0xAA, 0xBB},
                           track(second)});
  const MidiSong read = readBytes(file);
  expectEvents(read, {{0.0, 0xB1, 0x07, 0x64},
                      {0.5, 0x90, 0x3C, 0x64},
                      {0.5, 0xC1, 0x05, 0x00},
                      {1.5, 0xE0, 0x00, 0x50}});
  EXPECT_EQ(read.format, 1);
  EXPECT_EQ(read.tracks, 3);
  EXPECT_EQ(read.channels, 0b11);
  EXPECT_DOUBLE_EQ(read.lastEventSeconds, 1.5);
}

}  // namespace
