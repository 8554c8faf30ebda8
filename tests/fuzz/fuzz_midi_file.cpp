// The render tool's MIDI reader: the structural check and reduction, whose output must pass the
// check again unchanged, then the whole reader with the MIDI library on a file holding the input.
// What it reads must be channel messages in time order, with finite times and the counts right.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/midi_channel.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/render/midi_check.h"
#include "tools/render/midi_file.h"

namespace {

constexpr size_t kHeaderBytes = 14;
constexpr size_t kChunkHeaderBytes = 8;
constexpr uint8_t kMeta = 0xFF;

size_t readVlq(const std::vector<uint8_t>& bytes, size_t& at) {
  size_t value = 0;
  while (at < bytes.size()) {
    const uint8_t b = bytes[at++];
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  return value;
}

// The channel messages of a reduced copy, whose every event has its status byte written out.
size_t channelMessagesIn(const std::vector<uint8_t>& reduced) {
  size_t count = 0;
  size_t at = kHeaderBytes;
  while (at + kChunkHeaderBytes <= reduced.size()) {
    const size_t length = size_t(reduced[at + 4]) << 24 | size_t(reduced[at + 5]) << 16 |
                          size_t(reduced[at + 6]) << 8 | size_t(reduced[at + 7]);
    const size_t end = at + kChunkHeaderBytes + length;
    FUZZ_CHECK(end <= reduced.size());
    at += kChunkHeaderBytes;
    while (at < end) {
      readVlq(reduced, at);
      FUZZ_CHECK(at < end);
      const uint8_t status = reduced[at++];
      if (status == kMeta) {
        ++at;  // the meta type
        at += readVlq(reduced, at);
      } else {
        FUZZ_CHECK((status & kStatusByteBit) != 0 && status < kSystemMessage);
        at += size_t(channelDataBytes(status));
        ++count;
      }
    }
    FUZZ_CHECK(at == end);
  }
  FUZZ_CHECK(at == reduced.size());
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  const std::vector<uint8_t> bytes(data, data + size);

  std::vector<uint8_t> reduced;
  MidiFileLayout layout;
  std::string error;
  const bool checked = reduceMidiFile(bytes, reduced, layout, error);
  if (checked) {
    FUZZ_CHECK(layout.format == 0 || layout.format == 1);
    FUZZ_CHECK(layout.tracks > 0 && layout.ticksPerQuarter > 0);
    // The reduced copy is a file the check takes as it stands.
    std::vector<uint8_t> again;
    MidiFileLayout sameLayout;
    std::string unexpected;
    FUZZ_CHECK(reduceMidiFile(reduced, again, sameLayout, unexpected));
    FUZZ_CHECK(again == reduced);
    FUZZ_CHECK(sameLayout.format == layout.format && sameLayout.tracks == layout.tracks &&
               sameLayout.ticksPerQuarter == layout.ticksPerQuarter);
  } else {
    FUZZ_CHECK(!error.empty());
  }

  file.write(data, size);
  MidiSong song;
  std::string message;
  const bool read = readMidiFile(file.path(), song, message);
  // A file the check passes is one the library can read.
  FUZZ_CHECK(read == checked);
  if (!read) {
    FUZZ_CHECK(message.rfind(file.path(), 0) == 0);
    FUZZ_CHECK(message.find('\n') == std::string::npos);
    return 0;
  }
  FUZZ_CHECK(song.format == layout.format && song.tracks == layout.tracks);
  // Every channel message kept reaches the song: none is lost or made up on the way.
  FUZZ_CHECK(song.events.size() == channelMessagesIn(reduced));
  uint16_t channels = 0;
  int notes = 0;
  double last = 0.0;
  double previous = 0.0;
  for (const MidiFileEvent& event : song.events) {
    FUZZ_CHECK(std::isfinite(event.seconds) && event.seconds >= previous);
    FUZZ_CHECK((event.status & kStatusByteBit) != 0 && event.status < kSystemMessage);
    FUZZ_CHECK(event.data1 < kStatusByteBit && event.data2 < kStatusByteBit);
    if (channelDataBytes(event.status) == 1) FUZZ_CHECK(event.data2 == 0);
    previous = event.seconds;
    last = event.seconds;
    channels = uint16_t(channels | (1u << (event.status & 0x0F)));
    if ((event.status & kKindBits) == kNoteOn && event.data2 != 0) ++notes;
  }
  FUZZ_CHECK(channels == song.channels && notes == song.notes && last == song.lastEventSeconds);
  return 0;
}
