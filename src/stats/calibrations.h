// The core clock's calibrations of one run taken together, for the record's figure and the
// closing line alike.
#pragma once

#include <cstdint>
#include <optional>

#include "record/run_record.h"

// The run's calibrations of the core clock taken together: before, every round's, after.
struct CalibrationSummary {
  double median, lowest, highest;
  uint32_t count;  // calibrations that succeeded
  bool disagree;   // the highest is more than 5% above the lowest: the clock changed in the run
};
std::optional<CalibrationSummary> SummariseCalibrations(const RunRecord& record);
