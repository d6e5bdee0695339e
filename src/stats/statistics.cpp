// The order-statistic intervals and the robust spread; see statistics.h for what each promises.
#include "stats/statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kTail = 0.025;  // each side of a two-sided 95% interval

// A sorted copy of values.
std::vector<double> Sorted(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// The median of sorted values s, which must not be empty.
double MedianOfSorted(const std::vector<double>& s) {
  const size_t n = s.size();
  return n % 2 != 0 ? s[n / 2] : s[n / 2 - 1] / 2 + s[n / 2] / 2;
}

// P(X = i) for X ~ Binomial(n, 1/2), through logarithms so that no factor overflows.
double HalfBinomial(unsigned n, unsigned i) {
  return std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) -
                  n * std::log(2.0));
}

// P(U <= u) for u = 0 .. m*n under no shift, from the recurrence on the last observation of the
// pooled sample: it is an `after` value with probability n/(m+n), adding m to U (it beats every
// `before`), or a `before` value, adding nothing. Rolled over the before count to keep two rows.
std::vector<double> MannWhitneyCdf(unsigned m, unsigned n) {
  // row[j] = distribution of U for (i before, j after), U counting pairs with after > before.
  std::vector<std::vector<double>> previous(n + 1), current(n + 1);
  for (unsigned j = 0; j <= n; ++j) previous[j] = {1.0};  // i = 0: U is 0
  for (unsigned i = 1; i <= m; ++i) {
    current[0] = {1.0};
    for (unsigned j = 1; j <= n; ++j) {
      std::vector<double> p(i * j + 1, 0.0);
      const double after = static_cast<double>(j) / (i + j);
      // The largest value is an `after` (probability j/(i+j)): it exceeds all i befores.
      for (size_t u = 0; u < current[j - 1].size(); ++u) p[u + i] += after * current[j - 1][u];
      // Or a `before`: it exceeds no after, and the rest is (i-1, j).
      for (size_t u = 0; u < previous[j].size(); ++u) p[u] += (1 - after) * previous[j][u];
      current[j] = std::move(p);
    }
    std::swap(previous, current);
  }
  std::vector<double> cdf = previous[n];
  for (size_t u = 1; u < cdf.size(); ++u) cdf[u] += cdf[u - 1];
  return cdf;
}

}  // namespace

double Median(std::span<const double> values) {
  return MedianOfSorted(Sorted(values));
}

unsigned SignTestRank(unsigned n) {
  unsigned k = 0;
  double below = 0;  // P(X <= k - 1), growing with k
  for (unsigned i = 0; 2 * i < n; ++i) {
    below += HalfBinomial(n, i);
    if (below > kTail) break;
    k = i + 1;
  }
  return k;
}

std::optional<MedianInterval> MedianWithInterval(std::span<const double> values) {
  const unsigned n = static_cast<unsigned>(values.size());
  const unsigned k = SignTestRank(n);
  if (k == 0) return std::nullopt;
  const std::vector<double> s = Sorted(values);
  return MedianInterval{MedianOfSorted(s), s[k - 1], s[n - k]};
}

std::optional<double> ErrPercent(std::span<const double> values) {
  if (values.empty()) return std::nullopt;
  const double median = Median(values);
  if (!(median > 0)) return std::nullopt;
  std::vector<double> deviations;
  for (double v : values) deviations.push_back(std::fabs(v - median) / median * 100);
  return Median(deviations);
}

unsigned MannWhitneyRank(unsigned m, unsigned n) {
  if (m == 0 || n == 0) return 0;
  const double pairs = static_cast<double>(m) * n;
  if (pairs <= 2500) {
    const std::vector<double> cdf = MannWhitneyCdf(m, n);
    unsigned k = 0;
    for (unsigned u = 0; 2 * u < m * n && cdf[u] <= kTail; ++u) k = u + 1;
    return k;
  }
  // Large samples: U is near normal with mean mn/2 and variance mn(m+n+1)/12.
  const double k = std::floor(pairs / 2 - 1.959964 * std::sqrt(pairs * (m + n + 1) / 12.0));
  return k >= 1 ? static_cast<unsigned>(k) : 0;
}

std::optional<ShiftEstimate> HodgesLehmannShift(std::span<const double> before,
                                                std::span<const double> after) {
  const unsigned m = static_cast<unsigned>(before.size()), n = static_cast<unsigned>(after.size());
  const unsigned k = MannWhitneyRank(m, n);
  if (k == 0) return std::nullopt;
  std::vector<double> differences;
  differences.reserve(static_cast<size_t>(m) * n);
  for (double b : before) {
    for (double a : after) differences.push_back(std::log(a) - std::log(b));
  }
  std::sort(differences.begin(), differences.end());
  const auto percent = [](double logShift) { return (std::exp(logShift) - 1) * 100; };
  return ShiftEstimate{percent(MedianOfSorted(differences)), percent(differences[k - 1]),
                       percent(differences[differences.size() - k])};
}

namespace {

template <typename T>
RepeatStatistics SummariseValues(std::span<const T> values) {
  if (values.empty()) return {0, 0.0, 0, std::nullopt};
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  const std::vector<double> all(values.begin(), values.end());
  RepeatStatistics s = {*lowest, Median(all), *highest, std::nullopt};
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
