// The standalone program started as a user starts it, with a pipe on its output and its errors
// whose lines a test waits for, and ended as a user's interrupt ends it.
#pragma once

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// kestrune started with a pipe on its output and its errors, whose lines the test reads in the
// order the program wrote them.
class Program {
 public:
  // environment holds NAME=value entries that replace or add to the test program's own.
  explicit Program(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    std::vector<std::string> words = {KESTRUNE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const char* equals = std::strchr(*entry, '=');
      const size_t length = equals != nullptr ? size_t(equals - *entry) + 1 : std::strlen(*entry);
      bool replaced = false;
      for (const std::string& given : environment)
        replaced = replaced || given.compare(0, length, *entry, length) == 0;
      if (!replaced) entries.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, KESTRUNE_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
  }
  ~Program() {
    if (pid_ > 0) stop();
    if (output_ >= 0) close(output_);
  }
  // The next line that starts with prefix; empty when the output ends first.
  std::string waitForLine(const std::string& prefix) {
    std::string line;
    while (readLine(line)) {
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return {};
  }
  // Every line the program wrote, to the end of its output: after it ended, or as it ends.
  std::vector<std::string> allLines() {
    std::string line;
    while (readLine(line)) {
    }
    return lines_;
  }
  // Asks the program to end, as a user's interrupt does, and answers its exit status.
  int stop(int signal = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    return waitForExit();
  }
  // Waits for the program to end and answers its exit status.
  int waitForExit() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // The next line, or false at the end of the output or after kReadSeconds without one: a
  // program that should have said something and hangs instead fails the test rather than hang it.
  bool readLine(std::string& line) {
    size_t end;
    while (output_ >= 0 && (end = pending_.find('\n')) == std::string::npos) {
      pollfd ready = {output_, POLLIN, 0};
      const int answer = poll(&ready, 1, kReadSeconds * 1000);
      if (answer < 0 && errno == EINTR) continue;
      char text[512];
      const ssize_t got = answer == 1 ? read(output_, text, sizeof text) : 0;
      if (got <= 0) {
        close(output_);
        output_ = -1;
      } else {
        pending_.append(text, size_t(got));
      }
    }
    if (output_ < 0 && pending_.empty()) return false;
    end = pending_.find('\n');
    end = end == std::string::npos ? pending_.size() : end + 1;
    line = pending_.substr(0, end);
    pending_.erase(0, end);
    lines_.push_back(line);
    return true;
  }

  static constexpr int kReadSeconds = 30;  // only a guard against a hang
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
};
