// A private session bus for the tests of the file chooser portal: a dbus-daemon listening in a
// scratch folder, with no services it could start (so no real portal of the machine answers), and
// the fake portal (fake_portal.cpp) on it. Tests skip when dbus-daemon is not installed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class SessionBus {
 public:
  SessionBus() = default;
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  ~SessionBus() {
    stop(portal);
    stop(daemon);
  }

  // Starts the bus with its socket in folder; the address is then in address(). dbus-daemon is
  // looked for on searchPath (the tests run with PATH cut down to their stand-ins). False when it
  // is missing or does not start.
  bool start(const std::filesystem::path& folder, const std::string& searchPath) {
    const std::string program = findProgram("dbus-daemon", searchPath);
    if (program.empty()) return false;
    const std::filesystem::path config = folder / "bus.conf";
    std::ofstream(config) << "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << folder.string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    daemon = spawn({program, "--config-file=" + config.string(), "--nofork", "--print-address"},
                   busAddress, true);
    return daemon > 0 && !busAddress.empty();
  }

  // Starts the fake portal on the bus: it answers from answerFile and records into recordFile.
  // Answers whether it has taken the portal's name.
  bool startPortal(const std::string& program, const std::filesystem::path& answerFile,
                   const std::filesystem::path& recordFile) {
    std::string ready;
    portal = spawn({program, answerFile.string(), recordFile.string()}, ready, false);
    return portal > 0 && ready == "ready";
  }

  const std::string& address() const { return busAddress; }

 private:
  static std::string findProgram(const char* name, const std::string& searchPath) {
    size_t from = 0;
    while (from <= searchPath.size()) {
      size_t end = searchPath.find(':', from);
      if (end == std::string::npos) end = searchPath.size();
      const std::string candidate = searchPath.substr(from, end - from) + "/" + name;
      if (end > from && access(candidate.c_str(), X_OK) == 0) return candidate;
      from = end + 1;
    }
    return {};
  }

  // Starts arguments[0] (a path) with DBUS_SESSION_BUS_ADDRESS pointing at this bus (once it has
  // one) and reads the first line it writes: the whole wait for it to be ready. Answers the
  // child, or 0.
  pid_t spawn(const std::vector<std::string>& arguments, std::string& firstLine, bool quiet) {
    // Everything the child needs is made before the fork: the test program may have threads.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::strncmp(*variable, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0) {
        environment.push_back(*variable);
      }
    }
    if (!busAddress.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : environment)
      envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return 0;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
      // Gone with the test program, also when that is killed or crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      dup2(output[1], STDOUT_FILENO);
      if (quiet) dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(output[1]);
    char c;
    while (child > 0 && read(output[0], &c, 1) == 1 && c != '\n')
      firstLine += c;
    close(output[0]);
    return child > 0 ? child : 0;
  }

  static void stop(pid_t& child) {
    if (child <= 0) return;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    child = 0;
  }

  pid_t daemon = 0;
  pid_t portal = 0;
  std::string busAddress;
};
