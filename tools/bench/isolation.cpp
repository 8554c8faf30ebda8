// Fork, pipe and wait. The child never returns into the parent's code: it leaves with _exit, so
// no destructor or exit handler of the parent's (or of a plug-in's) runs twice.
#include "tools/bench/isolation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Message kinds on the pipe, each followed by a 32-bit length and that many bytes.
constexpr char kResult = 'R';
constexpr char kRefusal = 'X';
constexpr char kDone = 'D';
constexpr int kMillisecondsPerSecond = 1000;
constexpr size_t kReadChunk = 4096;
constexpr size_t kHeaderBytes = 1 + sizeof(uint32_t);

void writeAll(int fd, const char* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t written = write(fd, data, bytes);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // the parent has gone; nothing to tell
    data += written;
    bytes -= size_t(written);
  }
}

std::string describeStatus(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return "crashed with signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
  if (WIFEXITED(status)) {
    return "exited by itself with status " + std::to_string(WEXITSTATUS(status));
  }
  return "ended in an unknown way";
}

// Splits what the pipe carried into its messages.
void readMessages(const std::string& bytes, ChildReport& report, bool& done) {
  size_t at = 0;
  while (bytes.size() - at >= kHeaderBytes) {
    const char kind = bytes[at];
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at + 1, sizeof length);
    if (bytes.size() - at - kHeaderBytes < length) break;  // cut short by a crash
    const std::string body = bytes.substr(at + kHeaderBytes, length);
    if (kind == kResult) {
      report.hasResult = true;
      report.result = body;
    } else if (kind == kRefusal) {
      report.ending = ChildEnding::Refused;
      report.reason = body;
    } else if (kind == kDone) {
      done = true;
    }
    at += kHeaderBytes + length;
  }
}

}  // namespace

void ChildChannel::send(char kind, const void* data, size_t bytes) {
  const auto length = static_cast<uint32_t>(bytes);
  char header[kHeaderBytes];
  header[0] = kind;
  std::memcpy(header + 1, &length, sizeof length);
  writeAll(fd_, header, sizeof header);
  writeAll(fd_, static_cast<const char*>(data), bytes);
}

void ChildChannel::sendResult(const void* data, size_t bytes) {
  send(kResult, data, bytes);
}

void ChildChannel::refuse(const std::string& reason) {
  send(kRefusal, reason.data(), reason.size());
}

ChildReport runInChild(const std::function<void(ChildChannel&)>& job, double timeoutSeconds,
                       bool showOutput) {
  ChildReport report;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    report.reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    return report;
  }
  std::fflush(nullptr);  // nothing buffered here may be written twice
  const pid_t child = fork();
  if (child < 0) {
    report.reason = std::string("cannot start a process: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return report;
  }
  if (child == 0) {
    close(fds[0]);
    // Plug-ins print; the table on standard output must stay readable.
    const int sink = showOutput ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
    if (sink >= 0) {
      dup2(sink, STDOUT_FILENO);
      dup2(sink, STDERR_FILENO);
    }
    ChildChannel channel(fds[1]);
    job(channel);
    std::fflush(nullptr);
    channel.send(kDone, nullptr, 0);
    _exit(0);
  }
  close(fds[1]);

  std::string bytes;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(timeoutSeconds * kMillisecondsPerSecond));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd waiting{fds[0], POLLIN, 0};
    const int ready = poll(&waiting, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;  // the deadline is checked above
    char chunk[kReadChunk];
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // every writer has closed: the child is ending
    bytes.append(chunk, size_t(got));
  }
  close(fds[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  bool done = false;
  readMessages(bytes, report, done);
  if (timedOut) {
    report.ending = ChildEnding::TimedOut;
    report.reason = "took longer than " + std::to_string(int(timeoutSeconds)) + " s; stopped";
  } else if (report.ending != ChildEnding::Refused) {
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done && clean) {
      report.ending = ChildEnding::Finished;
    } else {
      report.ending = ChildEnding::Crashed;
      report.reason = describeStatus(status);
    }
  }
  return report;
}
