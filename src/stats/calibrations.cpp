// The run's calibrations: median, range and whether they disagree.
#include "stats/calibrations.h"

#include <algorithm>
#include <vector>

#include "stats/statistics.h"

// Pools the calibrations that are present and reduces them, so absent ones lower the count and
// none at all gives no summary.
std::optional<CalibrationSummary> SummariseCalibrations(const RunRecord& record) {
  std::vector<double> values;
  const auto add = [&](const std::optional<double>& c) {
    if (c) values.push_back(*c);
  };
  add(record.calibrationBefore);
  for (const RoundRecord& round : record.rounds) add(round.coreClockPerTsc);
  add(record.calibrationAfter);
  if (values.empty()) return std::nullopt;
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  // With a lowest of 1.00, a highest of 1.06 disagrees and 1.04 does not.
  return CalibrationSummary{Median(values), *lowest, *highest, static_cast<uint32_t>(values.size()),
                            *highest > 1.05 * *lowest};
}
