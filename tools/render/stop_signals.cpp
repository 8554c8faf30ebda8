// The handler does only what is safe in a signal handler: unlink names made beforehand, write a
// line made beforehand, and raise the signal again with its default action.
#include "tools/render/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

struct StopSignal {
  int number;
  const char* name;
};

// Every signal whose default action ends the process, but for the faults of the program itself,
// which a debugger or a sanitizer must see as they happened.
constexpr StopSignal kStopSignals[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGABRT, "SIGABRT"},
    {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},
    {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"},
};

// Unfinished files at one time: the output, and the bank sheet's picture and cue sheet.
constexpr int kMostUnfinished = 4;
std::atomic<const char*> gUnfinished[kMostUnfinished];
static_assert(std::atomic<const char*>::is_always_lock_free, "read inside a signal handler");

constexpr size_t kLineBytes = 512;
char gLineStart[kLineBytes];
char gLineEnd[kLineBytes];

void copyText(char (&to)[kLineBytes], const std::string& text) {
  const size_t length = std::min(text.size(), kLineBytes - 1);
  std::memcpy(to, text.data(), length);
  to[length] = 0;
}

void writeAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

extern "C" void stopTool(int signal) {
  for (std::atomic<const char*>& name : gUnfinished) {
    const char* path = name.load();
    if (path != nullptr && path[0] != 0) ::unlink(path);
  }
  // A broken pipe is news to no one; any other stop is told, once, on a stream that can no longer
  // raise SIGPIPE to end the tool by the wrong signal.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (signal != SIGPIPE) {
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
    const char* name = "a signal";
    for (const StopSignal& stop : kStopSignals) {
      if (stop.number == signal) name = stop.name;
    }
    writeAll(gLineStart);
    writeAll(name);
    writeAll(gLineEnd);
  }
  // Held until the handler returns, then carried out as if no handler had been there.
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const StopSignal& stop : kStopSignals)
    sigaddset(&set, stop.number);
  return set;
}

}  // namespace

void keepStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // The lowest free number is this one, since the ones below it are open.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void catchStopSignals(const std::string& toolName, const std::string& unfinished) {
  // On a terminal the line first wipes a progress bar it would otherwise run on from.
  const std::string wipe = ::isatty(STDERR_FILENO) == 1 ? "\r\033[K" : "";
  copyText(gLineStart, wipe + toolName + ": stopped by ");
  copyText(gLineEnd, "; " + unfinished + "\n");
  struct sigaction action {};
  action.sa_handler = stopTool;
  action.sa_mask = stopSignalSet();
  for (const StopSignal& stop : kStopSignals)
    ::sigaction(stop.number, &action, nullptr);
}

void writeStandardError(const std::string& text) {
  // A write to a pipe no one reads raises SIGPIPE, which would end the tool: it is held off for
  // the write, and taken back unless it was already waiting from elsewhere.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigset_t pending;
  sigpending(&pending);
  const bool waitingAlready = sigismember(&pending, SIGPIPE) == 1;
  const char* from = text.data();
  size_t left = text.size();
  bool broken = false;
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, from, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      broken = written < 0 && errno == EPIPE;
      break;
    }
    from += written;
    left -= static_cast<size_t>(written);
  }
  if (broken && !waitingAlready) {
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool StopSafeReplacement::begin(const char* path) {
  abandon();
  const sigset_t stops = stopSignalSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  const bool begun = file_.begin(path);
  const int why = errno;
  if (begun) {
    for (std::atomic<const char*>& name : gUnfinished) {
      const char* none = nullptr;
      if (name.compare_exchange_strong(none, file_.temporaryPath())) break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = why;
  return begun;
}

FileReplacement::Outcome StopSafeReplacement::commit() {
  // A signal after the rename unlinks a name that is gone by then, which does no harm.
  const FileReplacement::Outcome outcome = file_.commit();
  const int why = errno;
  abandon();
  errno = why;
  return outcome;
}

void StopSafeReplacement::abandon() {
  file_.abandon();
  for (std::atomic<const char*>& name : gUnfinished) {
    const char* mine = file_.temporaryPath();
    name.compare_exchange_strong(mine, nullptr);
  }
}
