// The counter's rate against the monotonic clock, read through cpu/ and platform/.
#include "measure/tsc_clock.h"

#include "cpu/cpu.h"
#include "platform/platform.h"

const ClockPair kSystemClocks = {SerialisedTimestamp, platform::MonotonicNanoseconds};

ClockReading ReadClocks(const ClockPair& clocks) {
  const uint64_t before = clocks.ticks();
  const int64_t nanoseconds = clocks.nanoseconds();
  const uint64_t after = clocks.ticks();
  return {before + (after - before) / 2, nanoseconds};
}

std::optional<double> TicksPerSecond(const ClockReading& start, const ClockReading& end) {
  const int64_t span = end.nanoseconds - start.nanoseconds;
  if (span < kMinimumClockSpan || end.ticks <= start.ticks) return std::nullopt;
  return static_cast<double>(end.ticks - start.ticks) * 1e9 / static_cast<double>(span);
}

std::optional<double> MeasureTscRate(const std::function<void()>& work, const ClockPair& clocks) {
  const ClockReading start = ReadClocks(clocks);
  work();
  // A clock that stands still would hold this loop forever: a span that goes backwards or stays
  // put ten million reads in a row ends it, and TicksPerSecond then gives no rate.
  int64_t last = clocks.nanoseconds();
  for (uint32_t still = 0; last - start.nanoseconds < kMinimumClockSpan && still < 10000000;) {
    const int64_t now = clocks.nanoseconds();
    still = now > last ? 0 : still + 1;
    last = now;
  }
  return TicksPerSecond(start, ReadClocks(clocks));
}
