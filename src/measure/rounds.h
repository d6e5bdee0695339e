// Measuring in rounds: every routine once per round, in an order that changes from round to round,
// so that a drift of the machine's state over seconds falls on all routines alike instead of on
// whichever was measured last. Nothing here prints; the figures go into the run record, and the
// progress goes to an observer that the caller may turn into a display.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "cpu/cpu.h"
#include "harness/contestants.h"
#include "harness/timed_section.h"
#include "record/run_record.h"

// One routine to measure in every round: a routine that takes a length, or one that counts
// SampleSize bytes (then the size passed to RunRounds must be SampleSize).
struct RoundRoutine {
  CountWithLength count;
  CountSample countSample;                // used only when count is null
  uint32_t calls = kCallsPerMeasurement;  // calls per measurement, at least 1
  const char* name = nullptr;             // for the progress display; may be null
};

// One measurement of r with `calls` calls (at least 1) on (buffer, size), whichever form of
// routine it is.
Measurement MeasureRoutine(const RoundRoutine& r, const uint8_t* buffer, uint32_t size,
                           uint32_t calls);

// The order of round `round` over n routines: rotated by one place per round, so that over n
// rounds every routine is first once and last once.
std::vector<uint32_t> RoundOrder(uint32_t round, uint32_t n);

// Where a run in rounds stands, given to the observer before each measurement.
struct RoundsProgress {
  uint32_t round;  // 0-based
  uint32_t rounds;
  const char* routine;  // the routine about to be measured (its RoundRoutine name)
  double secondsLeft;   // estimated from the measurements so far; negative before the first
  double secondsSoFar;
};
using RoundsObserver = std::function<void(const RoundsProgress&)>;

// rounds rounds over routines, each routine measured once per round on (buffer, size), with the
// core clock calibrated at the start of every round.
struct RoundsResult {
  std::vector<std::vector<Measurement>> byRoutine;  // [routine][round]
  std::vector<std::vector<uint32_t>> orders;        // [round]: routine indices in measuring order
  std::vector<std::optional<double>> calibrations;  // [round]: core cycles per tick, or none
};
RoundsResult RunRounds(std::span<const RoundRoutine> routines, const uint8_t* buffer, uint32_t size,
                       uint32_t rounds, const RoundsObserver& observer = {});

// The time budget of one measurement: a routine slow enough that the designed 2000 calls would
// take longer than kBudgetSeconds gets just enough calls to fill it, and never fewer than
// kMinimumCalls, so that a byte loop does not hold the run for seconds per round.
constexpr double kBudgetSeconds = 0.020;
constexpr uint32_t kMinimumCalls = 10;
// The calls for a routine that takes secondsPerCall each.
uint32_t CallsWithinBudget(double secondsPerCall);
// Times kMinimumCalls calls of routine on the wall clock and returns CallsWithinBudget of that.
uint32_t ChooseCalls(const RoundRoutine& routine, const uint8_t* buffer, uint32_t size);

// A record with one routine per contestant and, when peers is set, one per peer: names, labels,
// code sizes and units filled in, and each peer that cannot run with these extensions its reason
// in `skipped`; nothing measured yet.
RunRecord StartRunRecord(bool peers, const VectorExtensions& extensions = ReadVectorExtensions());

// A routine of a record that runs on this processor, and where its figures go.
struct RecordRoutine {
  RoundRoutine call;     // the designed 2000 calls; a slow peer's budget is the caller's to choose
  uint32_t recordIndex;  // into the record's contestants, then its peers (RunRecord::Routine)
  bool budgeted;         // a peer other than the two ceilings: its calls follow the time budget
};
// The record's contestants, then those of its peers that run on this processor (those without a
// reason in `skipped`), in that order.
std::vector<RecordRoutine> RoutinesThatRun(const RunRecord& record);

// Measures the record's contestants and peers (those that run on this processor) in `rounds`
// interleaved rounds on the loaded sample, and keeps every round's figures, order and calibration
// in record. The contestants and the load ceiling get the designed 2000 calls; the other peers
// the calls of their time budget. A peer that cannot run here gets its reason in `skipped`.
void MeasureInRounds(RunRecord& record, uint32_t rounds, const RoundsObserver& observer = {});
