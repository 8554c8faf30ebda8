// The MIDI file reader: the file is read whole, checked and reduced (midi_check), then parsed by
// libsmf, which supplies the tempo map and the merge of the tracks.
#include "tools/render/midi_file.h"

#include <fcntl.h>
#include <smf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/midi_channel.h"
#include "tools/render/midi_check.h"

namespace {

// libsmf reports through the GLib log, which would print its own lines on the terminal. Its
// last message is kept instead, for the one line the tool prints when the library refuses.
std::string gLibraryMessage;

void keepLibraryMessage(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* message,
                        gpointer /*data*/) {
  if (message != nullptr) gLibraryMessage = message;
}

class LibraryLogCapture {
 public:
  LibraryLogCapture() : previous_(g_log_set_default_handler(keepLibraryMessage, nullptr)) {
    gLibraryMessage.clear();
  }
  ~LibraryLogCapture() { g_log_set_default_handler(previous_, nullptr); }
  LibraryLogCapture(const LibraryLogCapture&) = delete;
  LibraryLogCapture& operator=(const LibraryLogCapture&) = delete;

 private:
  GLogFunc previous_;
};

struct SmfDelete {
  void operator()(smf_t* smf) const { smf_delete(smf); }
};

// What a file that is not a regular one is, for the message that refuses it.
std::string notAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a MIDI file";
  if (S_ISFIFO(mode)) return "is a named pipe, not a MIDI file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a MIDI file";
  if (S_ISSOCK(mode)) return "is a socket, not a MIDI file";
  return "is not a regular file, so not a MIDI file";
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Not blocking: opening a named pipe for reading would wait for a writer that may never come,
  // and the file is refused anyway once it is seen for what it is.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    struct stat info {};
    error = path + ": " +
            (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)
                 ? notAFile(info.st_mode)
                 : "cannot be opened: " + std::string(std::strerror(why)));
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = path + ": cannot be read: " + std::strerror(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = path + ": " + notAFile(info.st_mode);
    close(fd);
    return false;
  }
  if (info.st_size > kLargestMidiFile) {
    error = path + ": is " + std::to_string(info.st_size >> 20) +
            " MiB, too large for a MIDI file (the limit is " +
            std::to_string(kLargestMidiFile >> 20) + " MiB)";
    close(fd);
    return false;
  }
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = path + ": cannot be read: " +
              (got < 0 ? std::string(std::strerror(errno)) : std::string("it got shorter"));
      close(fd);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  close(fd);
  return true;
}

}  // namespace

bool readMidiFile(const std::string& path, MidiSong& song, std::string& error) {
  song = MidiSong{};
  std::vector<uint8_t> file;
  if (!readWholeFile(path, file, error)) return false;
  std::vector<uint8_t> reduced;
  MidiFileLayout layout;
  if (!reduceMidiFile(file, reduced, layout, error)) {
    error = path + ": " + error;
    return false;
  }
  file = {};

  LibraryLogCapture capture;
  std::unique_ptr<smf_t, SmfDelete> smf(
      smf_load_from_memory(reduced.data(), static_cast<int>(reduced.size())));
  if (smf == nullptr) {
    error = path + ": cannot be read as a MIDI file" +
            (gLibraryMessage.empty() ? std::string() : ": " + gLibraryMessage);
    return false;
  }
  smf_rewind(smf.get());
  while (smf_event_t* event = smf_get_next_event(smf.get())) {
    if (event->midi_buffer == nullptr || event->midi_buffer_length < 1) continue;
    const uint8_t status = event->midi_buffer[0];
    if ((status & kStatusByteBit) == 0 || status >= kSystemMessage) continue;  // meta events
    const auto length = static_cast<size_t>(1 + channelDataBytes(status));
    if (static_cast<size_t>(event->midi_buffer_length) != length) {
      error = path + ": a " + std::to_string(event->midi_buffer_length) +
              "-byte channel message came out of the MIDI reader";
      return false;
    }
    const double seconds = event->time_seconds;
    if (!std::isfinite(seconds) || seconds < 0.0) {
      error = path + ": the MIDI reader found no time for an event of track " +
              std::to_string(event->track_number);
      return false;
    }
    MidiFileEvent kept{seconds, status, event->midi_buffer[1],
                       length > 2 ? event->midi_buffer[2] : uint8_t{0}};
    song.events.push_back(kept);
    song.channels = static_cast<uint16_t>(song.channels | (1u << (status & kChannelBits)));
    if ((status & kKindBits) == kNoteOn && kept.data2 != 0) ++song.notes;
    if ((status & kKindBits) == kProgramChange) ++song.programChanges;
    song.lastEventSeconds = std::max(song.lastEventSeconds, seconds);
  }
  // The reader merges the tracks in tick order, in which seconds never fall; the sort only
  // guards that, keeping the order of events at one time.
  std::stable_sort(
      song.events.begin(), song.events.end(),
      [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.seconds < b.seconds; });
  song.format = layout.format;
  song.tracks = layout.tracks;
  return true;
}
