// Tests that need an X server: a private Xvfb started once for the test program (DISPLAY points at
// it, so code under test that opens the default display finds it), the test's own connection to
// it, a top-level parent window, fake input through XTest and a pump for an editor window.
// Include this header in one test program; with no Xvfb installed, the tests skip.
#pragma once

#include <gtest/gtest.h>
// Xlib only after GoogleTest: its None and Bool macros would rewrite names in GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/editor_window.h"
#include "tests/font_cache_release.h"

class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!installed()) return;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    std::string fd = std::to_string(ready[1]);
    // -dumbSched: the server serves every client with requests waiting in each pass. Its smart
    // scheduler may put one client off for several passes while it serves another, and the
    // tests' round trips on their own connection then no longer tell that the window's requests
    // have been carried out.
    char* argv[] = {const_cast<char*>("Xvfb"),        const_cast<char*>("-dumbSched"),
                    const_cast<char*>("-displayfd"),  fd.data(),
                    const_cast<char*>("-screen"),     const_cast<char*>("0"),
                    const_cast<char*>("1024x768x24"), const_cast<char*>("-nolisten"),
                    const_cast<char*>("tcp"),         nullptr};
    const pid_t parent = getpid();
    server = fork();
    if (server == 0) {
      // The server goes with the test program, also when that is killed or crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      fcntl(ready[1], F_SETFD, 0);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      execvp(argv[0], argv);
      _exit(127);
    }
    close(ready[1]);
    // The server writes the display number it found free once it accepts connections, so
    // reading it is the whole wait.
    std::string number;
    char c;
    while (server > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(ready[0]);
    if (!number.empty()) {
      const std::string name = ":" + number;
      setenv("DISPLAY", name.c_str(), 1);
      display() = XOpenDisplay(name.c_str());
    }
    if (!display()) {
      ADD_FAILURE() << "Xvfb is installed but did not start";
      TearDown();
    }
  }

  void TearDown() override {
    if (display()) XCloseDisplay(display());
    display() = nullptr;
    releaseFontCaches();
    if (server > 0) stopServer();
    server = 0;
  }

  // The test's own connection; null when no server runs.
  static Display*& display() {
    static Display* connection = nullptr;
    return connection;
  }

 private:
  // A termination signal that lands just before the server goes to sleep waiting for clients is
  // only noticed when it wakes, minutes later; the signal is sent again until the server is gone,
  // and after a few seconds it is killed outright.
  void stopServer() {
    constexpr int kTries = 300;  // of 10 ms
    kill(server, SIGTERM);
    for (int i = 0; i < kTries; ++i) {
      if (waitpid(server, nullptr, WNOHANG) == server) return;
      usleep(10000);
      if (i % 10 == 9) kill(server, SIGTERM);
    }
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  }

  static bool installed() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
      size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      const std::string folder = folders.substr(start, end - start);
      if (access(((folder.empty() ? "." : folder) + "/Xvfb").c_str(), X_OK) == 0) return true;
      start = end + 1;
    }
    return false;
  }

  pid_t server = 0;
};

inline ::testing::Environment* const kXvfbEnvironment =
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

inline Display* testDisplay() {
  return XvfbEnvironment::display();
}

#define SKIP_WITHOUT_X_SERVER()              \
  if (!testDisplay()) {                      \
    GTEST_SKIP() << "Xvfb is not installed"; \
  }

// A mapped top-level window, the kind a host hands its editor. It stands away from the screen's
// corner so that window and screen coordinates differ.
inline Window createParentWindow(int width, int height) {
  constexpr int kLeft = 40;
  constexpr int kTop = 30;
  Display* display = testDisplay();
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), kLeft, kTop, width, height, 0, 0,
                          WhitePixel(display, DefaultScreen(display)));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  do {
    XWindowEvent(display, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  return window;
}

// The editor a host opened into parent: the parent's only child window, or 0.
inline Window onlyChild(Window parent) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(testDisplay(), parent, &root, &up, &children, &count) && count == 1)
    found = children[0];
  if (children != nullptr) XFree(children);
  return found;
}

inline void destroyParentWindow(Window window) {
  XDestroyWindow(testDisplay(), window);
  XSync(testDisplay(), False);
}

// Fake input, as a user's pointer and keyboard make it; x and y are relative to window. Each call
// waits until the server has delivered the resulting events.
inline void fakePointerMove(Window window, int x, int y) {
  Display* display = testDisplay();
  int rootX = 0;
  int rootY = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XSync(display, False);
}

inline void fakeButton(bool press) {
  XTestFakeButtonEvent(testDisplay(), 1, press ? True : False, CurrentTime);
  XSync(testDisplay(), False);
}

inline void fakeKey(KeySym symbol, bool press) {
  XTestFakeKeyEvent(testDisplay(), XKeysymToKeycode(testDisplay(), symbol), press ? True : False,
                    CurrentTime);
  XSync(testDisplay(), False);
}

inline void fakeKeyStroke(KeySym symbol) {
  fakeKey(symbol, true);
  fakeKey(symbol, false);
}

// Runs the window's event handling until done() holds, at most a bounded number of rounds;
// eachRound lets the test serve its own connection in between. Answers done().
inline bool pumpUntil(const std::function<bool()>& done, EditorWindow& window,
                      const std::function<void()>& eachRound = {}) {
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds && !done(); ++round) {
    // The tests' server serves every waiting client in each pass and writes out what it queued
    // before it reads the next request: once the second of two round trips is answered, the
    // window's requests are carried out and every event the test's requests caused has reached
    // the window's connection, whichever client the server served first.
    XSync(testDisplay(), False);
    XSync(testDisplay(), False);
    if (eachRound) eachRound();
    window.processEvents();
  }
  return done();
}
