// Interrupting a long render: Ctrl-C, SIGTERM and SIGHUP set a flag the render loops read between
// blocks, so a tool can stop cleanly and remove its unfinished output instead of dying midway.
#pragma once

#include <csignal>

// The signal that asked the tool to stop, or 0.
extern volatile std::sig_atomic_t gStopSignal;

void catchStopSignals();
