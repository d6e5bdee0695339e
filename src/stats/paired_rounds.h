// The change between two builds measured in paired rounds: each pair is one fresh child of each
// build, pinned to the same processor, running rounds in alternation (A B, then B A, ...), so
// that every round of one build has a round of the other within milliseconds and both share the
// machine's state of that moment. Within a pair the change is read from the per-round ratios;
// between pairs (the unit of replication: each child carries its own process state and its own
// placements) it gets its 95% interval. Pure functions of their inputs; the paired mode in
// measure/ calls them and results/verdict.h words what they give.
#pragma once

#include <optional>
#include <span>

#include "stats/statistics.h"

// One pair's estimate of the change: the median of the per-round log ratios
// log(changed[i] / base[i]), round i of the two builds taken back to back. The median, not the
// mean, because a slow moment of the machine that falls between the two rounds of a couple moves
// that one ratio by tens of percent; the median ignores a few of those whatever their size.
// Couples where either figure is not above zero (a round lost in noise) are left out; the two
// spans are matched by index and the longer one's tail ignored. None when no couple is left.
std::optional<double> PairLogRatio(std::span<const double> base, std::span<const double> changed);

// The change from base to changed, in percent, with its 95% interval, from the pairs' estimates
// (PairLogRatio of each pair): Student's t on them, mean +- t(K-1) s / sqrt(K), taken back by
// exp, so that the change is a ratio and reads the same at any speed.
//
// Why t between pairs: the pair, not the round, is the replication, since rounds of one child
// share its process state and placements; and each pair already gives a difference of the two
// builds, so a one-sample interval on those differences is the paired test (no Welch, no
// second variance to guess). A pair's estimate is a median of many ratios, so round-level
// outliers are gone before this step, and what remains between pairs is the sum of many small
// layout and process effects: near normal on the logarithm, where t is exact. The distribution-
// free alternative, the sign-test interval, needs 6 pairs before it exists and is then
// [min, max]: far wider for the pairs a 45-second budget allows. The fixed-seed simulation in
// tests/stats/paired_rounds_test.cpp checks the coverage (93 to 97%) with placement effects,
// process states and slow machine states shared by neighbouring rounds. None with fewer than 2
// pairs (no spread to read).
std::optional<ShiftEstimate> PairedChange(std::span<const double> pairLogRatios);

// The fewest pairs for a verdict, as between processes four a side: with 2 or 3, t rests on one
// or two degrees of freedom (t = 12.7, 4.3), and a run's few pairs share its machine state.
constexpr unsigned kPairedMinPairs = 4;
