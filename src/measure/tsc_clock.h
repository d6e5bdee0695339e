// The time-stamp counter's rate, measured against the system's monotonic clock around a section
// of work: the counter's ticks become seconds, so that a row can give nanoseconds per call and
// bytes per second beside its ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The two clocks read side by side: the time-stamp counter and the monotonic clock in
// nanoseconds. The real pair reads the processor and the system; a test passes fakes with known
// rates.
struct ClockPair {
  uint64_t (*ticks)();
  int64_t (*nanoseconds)();
};
extern const ClockPair kSystemClocks;

// One reading of both clocks: the ticks are the mean of a counter read just before and one just
// after the monotonic read, so that the two stand for the same instant.
struct ClockReading {
  uint64_t ticks;
  int64_t nanoseconds;
};
ClockReading ReadClocks(const ClockPair& clocks);

// The span of monotonic time a measurement of the rate covers at least: 20 ms holds a clock of
// 100 ns steps (Windows' performance counter at 10 MHz) to 10 parts per million.
constexpr int64_t kMinimumClockSpan = 20000000;

// Time-stamp ticks per second between two readings; none when the span is shorter than
// kMinimumClockSpan or either clock did not move forward.
std::optional<double> TicksPerSecond(const ClockReading& start, const ClockReading& end);

// Runs work between two readings of the clocks and returns the counter's rate over it. A section
// shorter than kMinimumClockSpan is followed by a wait on the monotonic clock until the span is
// reached, so that even a run on an empty sample gets a rate.
std::optional<double> MeasureTscRate(const std::function<void()>& work,
                                     const ClockPair& clocks = kSystemClocks);
