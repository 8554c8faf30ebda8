#include "tools/render/stop_signals.h"

#include <signal.h>

#include <initializer_list>

volatile std::sig_atomic_t gStopSignal = 0;

namespace {

extern "C" void stopRendering(int signal) {
  gStopSignal = signal;
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = stopRendering;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal, &action, nullptr);
}
