// Pinning through the platform layer, with the fallback to an unpinned run, and the pinned,
// calibrated frame of a measuring section.
#include "measure/pinning.h"

#include "measure/calibration.h"
#include "measure/tsc_clock.h"
#include "stats/calibrations.h"

// Ties the calling thread to its current processor, runs the measurement between two core clock
// calibrations, then restores the old affinity; when pinning fails, the measurement still runs,
// unpinned.
const AffinityCalls kSystemAffinity = {platform::CurrentProcessor, platform::PinThread,
                                       platform::RestoreThreadAffinity};

Pin PinToCurrentProcessor(const AffinityCalls& calls) {
  Pin pin = {};
  pin.record.processor = calls.currentProcessor();
  // A negative number must stop here: cast to unsigned below, -1 would ask for processor
  // 4294967295.
  if (pin.record.processor < 0) {
    pin.record.refusal = "the system does not say which processor the thread runs on";
    return pin;
  }
  const char* reason = "";
  if (calls.pin(static_cast<uint32_t>(pin.record.processor), pin.saved, reason)) {
    pin.record.pinned = true;
  } else {
    pin.record.refusal = reason;
  }
  return pin;
}

void Unpin(const Pin& pin, const AffinityCalls& calls) {
  if (pin.record.pinned) calls.restore(pin.saved);
}

void MeasurePinnedAndCalibrated(RunRecord& record, const std::function<void()>& measure) {
  const Pin pin = PinToCurrentProcessor();
  record.pinning = pin.record;
  record.calibrationBefore = CalibrateCoreClock();
  record.tscTicksPerSecond = MeasureTscRate(measure);
  // Comes before Unpin so that both calibrations run under the same pin as measure.
  record.calibrationAfter = CalibrateCoreClock();
  Unpin(pin);
  // The summary is drawn from record, so both calibrations must be stored first; without one,
  // coreClockPerTsc keeps its earlier value.
  if (const std::optional<CalibrationSummary> clock = SummariseCalibrations(record)) {
    record.coreClockPerTsc = clock->median;
  }
}
