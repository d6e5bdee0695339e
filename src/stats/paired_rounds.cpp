// The paired-rounds estimator: the median of per-round log ratios within a pair, Student's t
// between pairs.
#include "stats/paired_rounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "stats/between_processes.h"

// On logarithms a doubling and a halving are equal and opposite, +0.693 and -0.693, so neither
// direction weighs more.
std::optional<double> PairLogRatio(std::span<const double> base, std::span<const double> changed) {
  std::vector<double> ratios;
  const size_t n = std::min(base.size(), changed.size());
  for (size_t i = 0; i < n; ++i) {
    if (base[i] > 0 && changed[i] > 0) ratios.push_back(std::log(changed[i] / base[i]));
  }
  if (ratios.empty()) return std::nullopt;
  return Median(ratios);
}

std::optional<ShiftEstimate> PairedChange(std::span<const double> pairLogRatios) {
  const size_t k = pairLogRatios.size();
  // With one pair, k - 1 would be a zero divisor below.
  if (k < 2) return std::nullopt;
  double sum = 0;
  for (const double d : pairLogRatios) sum += d;
  const double mean = sum / static_cast<double>(k);
  double squares = 0;
  for (const double d : pairLogRatios) squares += (d - mean) * (d - mean);
  // Estimates 0.01, 0.02, 0.03, 0.04 have mean 0.025 and half-width 3.182 * 0.00645 = 0.0205,
  // giving 2.53% with an interval of 0.45% to 4.66%.
  const double half = StudentT975(static_cast<double>(k - 1)) *
                      std::sqrt(squares / static_cast<double>(k - 1) / static_cast<double>(k));
  const auto percent = [](double logRatio) { return (std::exp(logRatio) - 1) * 100; };
  // The ends are formed before exp, so the interval in percent is not symmetric.
  return ShiftEstimate{percent(mean), percent(mean - half), percent(mean + half)};
}
