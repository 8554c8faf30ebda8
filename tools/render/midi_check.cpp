// Walks a Standard MIDI File event by event with every length checked against what is left,
// and writes the reduced copy the MIDI library is given.
#include "tools/render/midi_check.h"

#include <cstdio>

#include "engine/midi_channel.h"

namespace {

constexpr size_t kChunkHeaderBytes = 8;  // four-letter type, 32-bit length
constexpr uint32_t kHeaderFieldBytes = 6;
constexpr uint16_t kHighestFormat = 2;
constexpr uint16_t kSmpteTiming = 0x8000;  // the division's top bit
constexpr int kMostVlqBytes = 4;
constexpr uint8_t kVlqMore = 0x80;
constexpr uint8_t kVlqBits = 0x7F;
constexpr int kVlqShift = 7;

constexpr uint8_t kSysexEscape = 0xF7;
constexpr uint8_t kMeta = 0xFF;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint32_t kTempoBytes = 3;

constexpr int kByteBits = 8;

std::string hexByte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

uint32_t readBe32(const std::vector<uint8_t>& file, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value = (value << kByteBits) | file[at + i];
  return value;
}

uint16_t readBe16(const std::vector<uint8_t>& file, size_t at) {
  return static_cast<uint16_t>((file[at] << kByteBits) | file[at + 1]);
}

void appendBe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 3 * kByteBits; shift >= 0; shift -= kByteBits) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

void appendBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> kByteBits));
  out.push_back(static_cast<uint8_t>(value));
}

// Variable-length quantity: seven bits a byte, most significant first, the top bit marking that
// more follow. Values here never exceed kLongestTrackTicks, which fits four bytes.
void appendVlq(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[kMostVlqBytes];
  int count = 0;
  do {
    bytes[count++] = static_cast<uint8_t>(value & kVlqBits);
    value >>= kVlqShift;
  } while (value != 0 && count < kMostVlqBytes);
  while (count > 1)
    out.push_back(static_cast<uint8_t>(bytes[--count] | kVlqMore));
  out.push_back(bytes[0]);
}

void appendChunkHeader(std::vector<uint8_t>& out, const char* type, uint32_t length) {
  out.insert(out.end(), type, type + 4);
  appendBe32(out, length);
}

// One track chunk being read; positions are offsets into the whole file, so that errors can say
// where the fault is.
class TrackReader {
 public:
  TrackReader(const std::vector<uint8_t>& file, size_t begin, size_t end, int number)
      : file_(file), pos_(begin), end_(end), number_(number) {}

  // Appends the reduced events of the track to out (without the chunk header).
  bool reduce(std::vector<uint8_t>& out, std::string& error) {
    int64_t ticks = 0;
    int64_t pendingDelta = 0;  // delta time of events left out, carried to the next one kept
    uint8_t runningStatus = 0;
    while (pos_ < end_) {
      const size_t eventStart = pos_;
      uint32_t delta = 0;
      if (!readVlq(delta, "a delta time", error)) return false;
      ticks += delta;
      pendingDelta += delta;
      if (ticks > kLongestTrackTicks) {
        return fail(eventStart,
                    "the track runs past " + std::to_string(kLongestTrackTicks) + " ticks", error);
      }
      if (pos_ >= end_) return fail(eventStart, "the track ends after a delta time", error);

      const size_t at = pos_;
      const uint8_t first = file_[pos_];
      if (first == kMeta) {
        ++pos_;
        if (pos_ >= end_) return fail(at, "the track ends inside a meta event", error);
        const uint8_t type = file_[pos_++];
        uint32_t length = 0;
        if (!readVlq(length, "a meta event's length", error)) return false;
        if (length > end_ - pos_) {
          return fail(
              at,
              "a meta event of " + std::to_string(length) + " bytes runs past the end of the track",
              error);
        }
        if (type == kMetaEndOfTrack) break;  // anything after it is not part of the track
        if (type == kMetaTempo) {
          if (length != kTempoBytes) {
            return fail(
                at, "a tempo change of " + std::to_string(length) + " bytes; a tempo is 3 bytes",
                error);
          }
          appendVlq(out, static_cast<uint32_t>(pendingDelta));
          pendingDelta = 0;
          out.push_back(kMeta);
          out.push_back(kMetaTempo);
          appendVlq(out, kTempoBytes);
          out.insert(out.end(), file_.begin() + static_cast<std::ptrdiff_t>(pos_),
                     file_.begin() + static_cast<std::ptrdiff_t>(pos_ + kTempoBytes));
        }
        pos_ += length;
      } else if (first == kSystemExclusive || first == kSysexEscape) {
        ++pos_;
        uint32_t length = 0;
        if (!readVlq(length, "a system-exclusive length", error)) return false;
        if (length > end_ - pos_) {
          return fail(at,
                      "a system-exclusive message of " + std::to_string(length) +
                          " bytes runs past the end of the track",
                      error);
        }
        pos_ += length;
      } else if (first >= kSystemMessage) {
        return fail(at, "system message " + hexByte(first) + " has no place in a MIDI file", error);
      } else {
        uint8_t status = runningStatus;
        if ((first & kStatusByteBit) != 0) {
          status = first;
          ++pos_;
        } else if (status == 0) {
          return fail(at, "data byte " + hexByte(first) + " without a status byte before it",
                      error);
        }
        runningStatus = status;
        const auto dataBytes = static_cast<size_t>(channelDataBytes(status));
        if (end_ - pos_ < dataBytes) {
          return fail(at, "the track ends inside a " + hexByte(status) + " message", error);
        }
        appendVlq(out, static_cast<uint32_t>(pendingDelta));
        pendingDelta = 0;
        out.push_back(status);
        for (size_t i = 0; i < dataBytes; ++i) {
          const uint8_t data = file_[pos_++];
          if ((data & kStatusByteBit) != 0) {
            return fail(at,
                        "a " + hexByte(status) + " message holds " + hexByte(data) +
                            ", which is not a data byte",
                        error);
          }
          out.push_back(data);
        }
      }
    }
    // A track without its end event is closed where its chunk ends.
    appendVlq(out, static_cast<uint32_t>(pendingDelta));
    out.push_back(kMeta);
    out.push_back(kMetaEndOfTrack);
    out.push_back(0);
    return true;
  }

 private:
  bool readVlq(uint32_t& value, const char* what, std::string& error) {
    const size_t at = pos_;
    value = 0;
    for (int i = 0; i < kMostVlqBytes; ++i) {
      if (pos_ >= end_) return fail(at, std::string("the track ends inside ") + what, error);
      const uint8_t byte = file_[pos_++];
      value = (value << kVlqShift) | (byte & kVlqBits);
      if ((byte & kVlqMore) == 0) return true;
    }
    return fail(at, std::string(what) + " longer than 4 bytes", error);
  }

  bool fail(size_t at, const std::string& what, std::string& error) const {
    error = "track " + std::to_string(number_) + ", byte " + std::to_string(at) + ": " + what;
    return false;
  }

  const std::vector<uint8_t>& file_;
  size_t pos_;
  size_t end_;
  int number_;
};

}  // namespace

int channelDataBytes(uint8_t status) {
  const uint8_t kind = status & kKindBits;
  return kind == kProgramChange || kind == kChannelPressure ? 1 : 2;
}

bool reduceMidiFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& reduced,
                    MidiFileLayout& layout, std::string& error) {
  reduced.clear();
  if (file.size() < kChunkHeaderBytes + kHeaderFieldBytes) {
    error = "is too short to be a MIDI file (" + std::to_string(file.size()) + " bytes)";
    return false;
  }
  if (file[0] != 'M' || file[1] != 'T' || file[2] != 'h' || file[3] != 'd') {
    error = "is not a Standard MIDI File (it does not begin with MThd)";
    return false;
  }
  const uint32_t headerLength = readBe32(file, 4);
  if (headerLength < kHeaderFieldBytes) {
    error = "has a header of " + std::to_string(headerLength) +
            " bytes; a MIDI file header holds at least 6";
    return false;
  }
  if (headerLength > file.size() - kChunkHeaderBytes) {
    error = "is cut short inside its header";
    return false;
  }
  const uint16_t format = readBe16(file, kChunkHeaderBytes);
  const uint16_t tracks = readBe16(file, kChunkHeaderBytes + 2);
  const uint16_t division = readBe16(file, kChunkHeaderBytes + 4);
  if (format > kHighestFormat) {
    error = "has format " + std::to_string(format) + "; MIDI files have format 0, 1 or 2";
    return false;
  }
  if (format == kHighestFormat) {
    error = "has format 2 (independent patterns), which does not play as one song";
    return false;
  }
  if (tracks == 0) {
    error = "holds no tracks";
    return false;
  }
  if (format == 0 && tracks != 1) {
    error = "is format 0 but says it holds " + std::to_string(tracks) + " tracks";
    return false;
  }
  if ((division & kSmpteTiming) != 0) {
    error = "counts time in SMPTE frames; only ticks per quarter note are supported";
    return false;
  }
  if (division == 0) {
    error = "has 0 ticks per quarter note";
    return false;
  }

  appendChunkHeader(reduced, "MThd", kHeaderFieldBytes);
  appendBe16(reduced, format);
  appendBe16(reduced, tracks);
  appendBe16(reduced, division);

  size_t pos = kChunkHeaderBytes + headerLength;
  int found = 0;
  std::vector<uint8_t> events;
  while (found < tracks) {
    if (file.size() - pos < kChunkHeaderBytes) {
      error = "is cut short: it ends after " + std::to_string(found) + " of its " +
              std::to_string(tracks) + " tracks";
      return false;
    }
    const bool isTrack =
        file[pos] == 'M' && file[pos + 1] == 'T' && file[pos + 2] == 'r' && file[pos + 3] == 'k';
    const uint32_t length = readBe32(file, pos + 4);
    const size_t begin = pos + kChunkHeaderBytes;
    if (length > file.size() - begin) {
      error = "is cut short: " +
              (isTrack ? "track " + std::to_string(found + 1) : std::string("a chunk")) +
              " at byte " + std::to_string(pos) + " says it holds " + std::to_string(length) +
              " bytes, but only " + std::to_string(file.size() - begin) + " follow";
      return false;
    }
    // Chunks of other types are for other programs and are skipped, as the format asks.
    if (isTrack) {
      ++found;
      events.clear();
      TrackReader track(file, begin, begin + length, found);
      if (!track.reduce(events, error)) return false;
      appendChunkHeader(reduced, "MTrk", static_cast<uint32_t>(events.size()));
      reduced.insert(reduced.end(), events.begin(), events.end());
    }
    pos = begin + length;
  }
  layout.format = format;
  layout.tracks = tracks;
  layout.ticksPerQuarter = division;
  return true;
}
