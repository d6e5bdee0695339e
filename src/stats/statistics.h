// The statistics that make a benchmark's figures comparable: medians, distribution-free 95%
// intervals for them, the spread of rounds as err%, and the shift between two sets of rounds.
// Pure functions of their inputs; nothing here knows about routines or runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The median of values, which must not be empty: the middle value, or the mean of the two middle
// values of an even count.
double Median(std::span<const double> values);

// The fewest values a median interval needs (below, even [min, max] covers less than 95%), and the
// fewest rounds err% is given for (one round has no spread).
constexpr unsigned kIntervalMinValues = 6;
constexpr unsigned kErrMinValues = 2;

struct MedianInterval {
  double median, low, high;
};

// The median of values with a 95% confidence interval for the population median, from order
// statistics alone (the sign-test interval): it holds whatever the distribution of the rounds, so
// one slow outlier round widens it by at most one rank and never drags it along. The interval is
// [x(k), x(n+1-k)] for the largest k with P(Binomial(n, 1/2) <= k-1) <= 0.025, so its coverage is
// at least 95%. None when n < 6, since with fewer values even [min, max] covers less than 95%
// (1 - 2 * 0.5^n).
std::optional<MedianInterval> MedianWithInterval(std::span<const double> values);

// The rank k (1-based) of the lower end of the sign-test interval for n values; 0 when n < 6.
unsigned SignTestRank(unsigned n);

// err%: the median absolute percent deviation of values from their median, 100 * median(|x - m|)
// / m. A robust spread: one wild round cannot move it. None when values is empty or the median is
// not above zero.
std::optional<double> ErrPercent(std::span<const double> values);

// The change from `before` to `after` in percent, with its 95% interval: the Hodges-Lehmann shift
// of the logarithms (the median of all m*n pairwise differences log(after_j) - log(before_i)), and
// the interval between the order statistics of those differences that the Mann-Whitney
// distribution gives (exact for m*n <= 2500, normal approximation above). Distribution-free, like
// the median interval; logarithms make a shift a ratio, so 5% faster reads the same at any speed.
struct ShiftEstimate {
  double percent, low, high;
};
// All values must be above zero. None when either side is too small for a 95% interval (fewer
// than 40 ways to arrange the two samples, e.g. 3 against 3).
std::optional<ShiftEstimate> HodgesLehmannShift(std::span<const double> before,
                                                std::span<const double> after);

// The Mann-Whitney rank k (1-based) of the lower end of the 95% shift interval for sample sizes m
// and n: the largest k with P(U <= k-1) <= 0.025 under no shift; 0 when no k qualifies.
unsigned MannWhitneyRank(unsigned m, unsigned n);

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
