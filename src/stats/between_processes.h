// Figures that hold across processes: a routine measured in K fresh processes gives one median per
// process, and these functions turn those medians into a figure with a 95% interval, and two sets
// of them into a change with its interval. A process carries the state that moves a figure
// (address layout, physical pages, what the machine did in those seconds), so the process, not the
// round, is the sample here. Pure functions of their inputs.
#pragma once

#include <optional>
#include <span>

#include "stats/statistics.h"

// The 0.975 quantile of Student's t with `degrees` degrees of freedom (any real value above 0):
// the factor of a two-sided 95% interval.
double StudentT975(double degrees);

// The figure of K process medians (all above zero) with a 95% interval for the median of the
// process medians that further processes would give. The figure is the median of the process
// medians. The interval is Student's t on their logarithms, mean +- t(K-1) s / sqrt(K), taken
// back by exp: process medians of a benchmark are ratios-like and skewed to the slow side, which
// logarithms even out; t, not an order-statistic interval, because with K = 5 even [min, max]
// covers the median only 93.75% of the time. For K <= 6 the median of the values always lies
// inside it (it is within one standard deviation of their mean, and t(K-1)/sqrt(K) > 1 up to
// K = 6); with more processes a median outside says the process medians are skewed even after
// the logarithm. None when K < 2.
std::optional<MedianInterval> BetweenProcessInterval(std::span<const double> processMedians);

// The change from `before` to `after` process medians (all above zero), in percent, with its 95%
// interval: Welch's t on the logarithms (unequal variances, Welch-Satterthwaite degrees of
// freedom), so the change is the ratio of the two geometric means and its interval the ratios
// that the two sets of processes allow. None when either side has fewer than 2 processes.
std::optional<ShiftEstimate> BetweenProcessShift(std::span<const double> before,
                                                 std::span<const double> after);

// The geometric mean of values (all above zero, not empty): the centre of the intervals above.
double GeometricMean(std::span<const double> values);

// The fewest processes on each side for a verdict between two runs: with 2 a side, Welch's
// interval rests on 2 degrees of freedom or fewer and on two guesses of each spread.
constexpr unsigned kVerdictProcesses = 3;
