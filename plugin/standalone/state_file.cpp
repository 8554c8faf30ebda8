// The state file: the 240-byte record, then the program number as four little-endian bytes.
#include "plugin/standalone/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "persist/file_replacement.h"
#include "persist/patch_file.h"
#include "plugin/instrument.h"

namespace {

constexpr size_t kProgramBytes = 4;
constexpr size_t kStateBytes = kPatchBytes + kProgramBytes;
constexpr int kByteBits = 8;
constexpr mode_t kFolderMode = 0755;

void putProgram(uint8_t* bytes, int32_t program) {
  for (size_t i = 0; i < kProgramBytes; ++i)
    bytes[i] = uint8_t(uint32_t(program) >> (kByteBits * i));
}

int32_t takeProgram(const uint8_t* bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < kProgramBytes; ++i)
    value |= uint32_t(bytes[i]) << (kByteBits * i);
  return int32_t(value);
}

// Makes each folder of path's parent that is missing.
void makeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), kFolderMode);
}

}  // namespace

std::string stateFilePath(const std::string& instance) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0) {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  if (instance.empty()) return folder + "/kestrune/state.bin";
  // A name is the server's to give; one with a slash in it still names a file in the folder.
  std::string file = instance;
  std::replace(file.begin(), file.end(), '/', '_');
  return folder + "/kestrune/state-" + file + ".bin";
}

bool saveStateFile(const std::string& path, Instrument& instrument) {
  int32_t program = 0;
  const PatchRecord* record = instrument.saveState(&program);
  if (path.empty() || record == nullptr) return false;
  uint8_t bytes[kStateBytes];
  std::memcpy(bytes, record, kPatchBytes);
  putProgram(bytes + kPatchBytes, program);
  makeFolders(path);
  FileReplacement file;
  return file.begin(path.c_str()) && file.write(bytes, sizeof bytes) &&
         file.commit() == FileReplacement::Replaced;
}

bool loadStateFile(const std::string& path, Instrument& instrument) {
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t bytes[kStateBytes + 1];
  const ssize_t got = read(fd, bytes, sizeof bytes);
  close(fd);
  if (got != ssize_t(kStateBytes)) return false;
  const int32_t program = takeProgram(bytes + kPatchBytes);
  if (program < 0 || program >= kProgramCount) return false;
  return instrument.restoreState(bytes, int32_t(kPatchBytes), &program) != 0;
}

bool loadPatchFile(const std::string& path, Instrument& instrument, std::string& error) {
  PatchRecord record;
  int32_t size = 0;
  const PatchFileStatus status = readPatchFile(path.c_str(), record, size);
  const int opened = errno;
  if (status == PatchFileRead && instrument.restoreState(&record, size) != 0) return true;
  error = path + ": " + patchFileStatusText(status == PatchFileRead ? PatchFileRefused : status);
  if (status == PatchFileNotOpened) error += std::string(": ") + std::strerror(opened);
  return false;
}
