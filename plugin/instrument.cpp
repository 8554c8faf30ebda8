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
    : desk_(settings.sampleRate, settings.blockSize),
      sound_(settings.sampleRate, settings.blockSize),
      hostRate(settings.sampleRate),
      hostBlockSize(settings.blockSize) {
  const int32_t capacity = std::max(settings.queueCapacity, int32_t(1));
  eventQueue_ = new (std::nothrow) MidiQueueEntry[size_t(capacity)];
  eventCapacity_ = eventQueue_ != nullptr ? capacity : 0;
  lastQueriedParam = -1;

  ready = false;
  suspended = true;

  longestSubBlock = settings.blockSize;
  fillModulePathOnce();
  desk_.modulePath = gModulePath;
  desk_.paramValues = new (std::nothrow) float[kParameterCount]();
  // What a reader that cannot wait is shown until the first turn ends.
  for (int32_t index = 0; index < kParameterCount; ++index)
    shownValues_[index].store(desk_.parameterValue(index));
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
  desk_.shutdown();
  sound_.shutdown();
  releasePrepared();
  delete[] eventQueue_;
  eventQueue_ = nullptr;
  eventCount_ = 0;
  eventCapacity_ = 0;
  delete[] desk_.paramValues;
  desk_.paramValues = nullptr;
}
