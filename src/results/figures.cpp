// Statistics over repeats, the per-byte figures, and their decimal text.
#include "results/figures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

template <typename T>
RepeatStatistics SummariseValues(std::span<const T> values) {
  if (values.empty()) return {0, 0.0, 0, std::nullopt};
  std::vector<int64_t> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  // The mean of the two middle values, computed from their halves so that it cannot overflow.
  const double median = n % 2 != 0 ? static_cast<double>(sorted[n / 2])
                                   : static_cast<double>(sorted[n / 2 - 1]) / 2 +
                                         static_cast<double>(sorted[n / 2]) / 2;
  RepeatStatistics s = {sorted.front(), median, sorted.back(), std::nullopt};
  if (s.minimum > 0) s.spread = static_cast<double>(s.maximum) / static_cast<double>(s.minimum);
  return s;
}

}  // namespace

RepeatStatistics Summarise(std::span<const int64_t> values) {
  return SummariseValues(values);
}

RepeatStatistics Summarise(std::span<const int32_t> values) {
  return SummariseValues(values);
}

std::optional<double> CyclesPerByte(const RoutineRecord& routine, uint32_t sampleSize) {
  if (routine.cyclesPerCall.empty() || sampleSize == 0) return std::nullopt;
  const double median = Summarise(std::span<const int64_t>(routine.cyclesPerCall)).median;
  return std::max(median, 0.0) / sampleSize;
}

std::optional<double> CeilingMultiple(std::optional<double> cyclesPerByte,
                                      std::optional<double> ceilingCyclesPerByte) {
  if (!cyclesPerByte || !ceilingCyclesPerByte || !(*ceilingCyclesPerByte > 0)) return std::nullopt;
  return *cyclesPerByte / *ceilingCyclesPerByte;
}

const RoutineRecord* FindLoadCeiling(const RunRecord& record) {
  for (const RoutineRecord& routine : record.peers) {
    if (routine.loadCeiling && !routine.cyclesPerCall.empty()) return &routine;
  }
  return nullptr;
}

std::string FormatFixed(std::optional<double> value, int decimals) {
  if (!value || !std::isfinite(*value)) return "-";
  char text[64];
  // to_chars, not printf: the same digits whatever the locale or the C library.
  const auto end =
      std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, decimals);
  return end.ec == std::errc() ? std::string(text, end.ptr) : "-";
}

std::string FormatMedian(double median) {
  return FormatFixed(median, median == std::floor(median) ? 0 : 1);
}
