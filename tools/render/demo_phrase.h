// The built-in demo phrase: six short sections (bass, pad, electric piano, lead, bell, drums),
// each on a program of the bank found by name.
#pragma once

#include <cstdint>

#include "tools/host/vst_host.h"
#include "tools/render/timeline.h"

constexpr double kDemoFinalTail = 1.5;  // seconds after the last section

// The demo at the given rate, its sections starting on block boundaries so that each program
// change falls between blocks, as a host makes it. With choosePrograms false the timeline holds
// no program changes and every section plays on the sound already chosen.
Timeline demoTimeline(HostedEffect& host, double sampleRate, int32_t blockSize, double finalTail,
                      bool choosePrograms);
