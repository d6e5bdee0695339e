// The figures derived from the measurements: statistics over repeats, cycles per byte and the
// multiple of the load ceiling, and their text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "results/run_record.h"

// Minimum, median and spread of the figures of one routine's repeats.
struct RepeatStatistics {
  int64_t minimum;
  double median;  // the middle value, or the mean of the two middle values of an even count
  int64_t maximum;
  std::optional<double> spread;  // maximum / minimum; none when the minimum is not above zero
};

// The statistics of values, in any order; all zero, with no spread, for no values.
RepeatStatistics Summarise(std::span<const int64_t> values);
RepeatStatistics Summarise(std::span<const int32_t> values);

// Cycles per byte from the median cycles per call of a routine's repeats (a negative cost, from
// noise, counts as zero); none when nothing was timed or the sample is empty.
std::optional<double> CyclesPerByte(const RoutineRecord& routine, uint32_t sampleSize);

// numerator / ceiling; none when either is unknown or the ceiling is not above zero.
std::optional<double> CeilingMultiple(std::optional<double> cyclesPerByte,
                                      std::optional<double> ceilingCyclesPerByte);

// The load ceiling's record, or null when it is not in the run or was not timed.
const RoutineRecord* FindLoadCeiling(const RunRecord& record);

// value with exactly `decimals` digits after the point, rounded to nearest; "-" for none.
std::string FormatFixed(std::optional<double> value, int decimals);
// A median of whole numbers: without decimals when whole, else with one (x.5).
std::string FormatMedian(double median);
