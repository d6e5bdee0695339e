// Pinning the measuring thread to the processor it runs on, for the timed section: a thread that
// moves mid-measurement lands on a core with cold caches and, on some machines, another counter.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "record/run_record.h"

// The platform calls pinning uses, so that a test can stand in a system that refuses.
struct AffinityCalls {
  int32_t (*currentProcessor)();
  bool (*pin)(uint32_t processor, platform::ThreadAffinity& saved, const char*& reason);
  void (*restore)(const platform::ThreadAffinity& saved);
};
extern const AffinityCalls kSystemAffinity;

// A pin in force, to be undone by Unpin.
struct Pin {
  PinningRecord record;  // what the JSON reports: pinned or why not, and the processor
  platform::ThreadAffinity saved;
};

// Pins the calling thread to the processor it is running on. When the system cannot say which
// that is, or refuses, the run goes on unpinned and the record says why.
Pin PinToCurrentProcessor(const AffinityCalls& calls = kSystemAffinity);

// Restores the mask the thread had before PinToCurrentProcessor; nothing when it did not pin.
void Unpin(const Pin& pin, const AffinityCalls& calls = kSystemAffinity);

// Runs measure pinned (as PinToCurrentProcessor pins) between two calibrations of the core clock,
// and keeps in record the pinning, both calibrations, the median of all the run's calibrations
// (coreClockPerTsc) and the time-stamp counter's rate over measure against the monotonic clock
// (tscTicksPerSecond): the frame of every measuring section, the timed section's and the sweep's.
void MeasurePinnedAndCalibrated(RunRecord& record, const std::function<void()>& measure);
