// The standalone program started as a user starts it, with a pipe on its output whose lines a
// test waits for, and ended as a user's interrupt ends it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

// kestrune started with a pipe on its output, whose lines the test waits for.
class Program {
 public:
  explicit Program(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    std::vector<std::string> words = {KESTRUNE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (std::string& word : words)
      argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, KESTRUNE_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = fdopen(out[0], "r");
  }
  ~Program() {
    if (pid_ > 0) stop();
    if (output_ != nullptr) fclose(output_);
  }
  // The next line that starts with prefix; empty when the output ends first.
  std::string waitForLine(const std::string& prefix) {
    char line[512];
    while (output_ != nullptr && fgets(line, sizeof line, output_) != nullptr) {
      if (std::string(line).rfind(prefix, 0) == 0) return line;
    }
    return {};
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
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};
