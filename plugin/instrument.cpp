// Building and tearing down the instrument, in the order the engine and the editor rely on.
#include "plugin/instrument.h"

#include <algorithm>
#include <new>

#include "platform/system.h"

namespace {

// Every instrument of the process points at this one copy of the library's path.
char gModulePath[kModulePathBytes];

void fillModulePathOnce() {
  // Any address inside the library names it. Filled once: the path cannot change while the
  // library is loaded, and instruments may be created on several threads at once.
  static const bool filled = (modulePathOf(gModulePath, gModulePath, kModulePathBytes), true);
  (void)filled;
}

}  // namespace

Instrument::Instrument(const Settings& settings)
    : engine(settings.sampleRate, settings.blockSize), hostRate(settings.sampleRate) {
  const int32_t capacity = std::max(settings.queueCapacity, int32_t(1));
  eventQueue_ = new (std::nothrow) MidiQueueEntry[size_t(capacity)];
  eventCapacity_ = eventQueue_ != nullptr ? capacity : 0;
  lastQueriedParam = -1;

  ready = false;
  audioBusy = false;
  editorBusy = false;
  suspended = true;

  longestSubBlock = settings.blockSize;
  fillModulePathOnce();
  engine.modulePath = gModulePath;
  engine.paramValues = new (std::nothrow) float[kParameterCount]();
}

void Instrument::open(EditorReports* reports) {
  editorReports = reports;
  ready = true;
}

Instrument::~Instrument() {
  release();
}

void Instrument::release() {
  if (released) return;
  released = true;
  suspended = true;
  engine.shutdown();
  delete[] eventQueue_;
  eventQueue_ = nullptr;
  eventCount_ = 0;
  eventCapacity_ = 0;
  delete[] engine.paramValues;
  engine.paramValues = nullptr;
}
