// Measuring in rounds: every routine once per round, in an order that changes from round to round,
// so that a drift of the machine's state over seconds falls on all routines alike instead of on
// whichever was measured last. Nothing here prints; the figures go into the run record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "harness/contestants.h"
#include "harness/timed_section.h"
#include "results/run_record.h"

// One routine to measure in every round: a routine that takes a length, or one that counts
// SampleSize bytes (then the size passed to RunRounds must be SampleSize).
struct RoundRoutine {
  CountWithLength count;
  CountSample countSample;  // used only when count is null
};

// The order of round `round` over n routines: rotated by one place per round, so that over n
// rounds every routine is first once and last once.
std::vector<uint32_t> RoundOrder(uint32_t round, uint32_t n);

// rounds rounds over routines, each routine measured once per round on (buffer, size).
struct RoundsResult {
  std::vector<std::vector<Measurement>> byRoutine;  // [routine][round]
  std::vector<std::vector<uint32_t>> orders;        // [round]: routine indices in measuring order
};
RoundsResult RunRounds(std::span<const RoundRoutine> routines, const uint8_t* buffer, uint32_t size,
                       uint32_t rounds);

// A record with one routine per contestant and, when peers is set, one per peer: names, labels,
// code sizes and units filled in, nothing measured yet.
RunRecord StartRunRecord(bool peers);

// Measures the record's contestants and peers (those that run on this processor) in `rounds`
// interleaved rounds on the loaded sample, and keeps every round's figures and order in record.
// A peer that cannot run here gets its reason in `skipped` and no figures.
void MeasureInRounds(RunRecord& record, uint32_t rounds);
