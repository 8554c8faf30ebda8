// File dialogs on Linux: zenity, or kdialog when zenity is missing, run as a child process
// beside the host; the desktop's portal (portal_dialog.cpp) when neither is installed. Arguments
// go to the program as a list, never through a shell, so no title or folder name can change what
// runs; the answer is read from its output on later polls.
#include "platform/x11/file_dialog.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

class ProcessDialog final : public FileDialog {
 public:
  ProcessDialog(pid_t child, int output, bool save, const char* extension)
      : child(child), output(output), save(save) {
    std::strncpy(defaultExtension, extension ? extension : "", sizeof defaultExtension - 1);
  }

  ~ProcessDialog() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    close(output);
  }

  State poll() override {
    if (state != Running) return state;
    drain();
    int status = 0;
    const pid_t reaped = waitpid(child, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) return Running;
    bool succeeded;
    if (reaped == child) {
      succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
      // A host that ignores SIGCHLD or reaps every child leaves us no exit status: the child is
      // gone, and only a complete line of output tells that a file was chosen.
      succeeded = lineComplete;
    }
    child = 0;
    drain();
    state = succeeded && finishPath() ? Chosen : Cancelled;
    return state;
  }

  const char* path() const override { return chosen; }

 private:
  // Keeps the first line of the output; a line too long for the buffer marks the answer unusable.
  void drain() {
    char chunk[kPathBytes];
    for (;;) {
      const ssize_t got = read(output, chunk, sizeof chunk);
      if (got <= 0) return;
      for (ssize_t i = 0; i < got && !lineComplete; ++i) {
        if (chunk[i] == '\n') {
          lineComplete = true;
        } else if (length + 1 < kPathBytes) {
          line[length++] = chunk[i];
        } else {
          tooLong = true;
        }
      }
    }
  }

  bool finishPath() {
    return length > 0 && !tooLong &&
           completeChosenPath(line, length, save, defaultExtension, chosen);
  }

  pid_t child;
  int output;
  bool save;
  State state = Running;
  char defaultExtension[16] = {};
  char line[kPathBytes] = {};
  size_t length = 0;
  bool lineComplete = false;
  bool tooLong = false;
  char chosen[kPathBytes] = {};
};

// Starts arguments[0] from PATH with its output on a fresh pipe; answers the child, or 0 when the
// program cannot be started.
pid_t spawnWithOutput(const std::vector<std::string>& arguments, int* output) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  // A dialog's toolkit warnings have no place in the host's log.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child starts with no signal blocked or ignored, whatever the host did to its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed != 0) {
    close(ends[0]);
    return 0;
  }
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  *output = ends[0];
  return child;
}

}  // namespace

bool completeChosenPath(const char* given, size_t length, bool save, const char* defaultExtension,
                        char (&chosen)[kPathBytes]) {
  std::string result(given, length);
  const size_t slash = result.rfind('/');
  const size_t dot = result.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (save && !hasExtension && defaultExtension != nullptr && defaultExtension[0] != 0) {
    result += std::string(".") + defaultExtension;
  }
  if (result.size() + 1 > kPathBytes) return false;
  std::memcpy(chosen, result.c_str(), result.size() + 1);
  return true;
}

std::unique_ptr<FileDialog> startFileDialog(FileDialog::Kind kind, const char* title,
                                            const char* filterName, const char* pattern,
                                            const char* defaultExtension, const char* startFolder) {
  const bool save = kind == FileDialog::Save;
  const auto text = [](const char* given) { return std::string(given ? given : ""); };
  const std::string folder = text(startFolder);

  std::vector<std::string> zenity = {"zenity", "--file-selection"};
  // No --confirm-overwrite: some zenity versions refuse it and so never show the dialog, later
  // ones ignore it; Save replaces a file without asking on every window system alike.
  if (save) zenity.push_back("--save");
  zenity.push_back("--title=" + text(title));
  zenity.push_back("--file-filter=" + text(filterName) + " | " + text(pattern));
  // A trailing slash opens the folder itself with no file name filled in.
  if (!folder.empty()) zenity.push_back("--filename=" + folder + "/");

  const std::vector<std::string> kdialog = {"kdialog",
                                            save ? "--getsavefilename" : "--getopenfilename",
                                            folder.empty() ? "." : folder,
                                            text(pattern) + "|" + text(filterName),
                                            "--title",
                                            text(title)};

  const std::vector<std::string>* const programs[] = {&zenity, &kdialog};
  for (const std::vector<std::string>* arguments : programs) {
    int output = -1;
    const pid_t child = spawnWithOutput(*arguments, &output);
    if (child > 0) return std::make_unique<ProcessDialog>(child, output, save, defaultExtension);
  }
  return startPortalDialog(kind, title, filterName, pattern, defaultExtension, startFolder);
}
