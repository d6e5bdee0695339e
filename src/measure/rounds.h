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
#include "measure/unseen_texts.h"
#include "record/run_record.h"

// One routine to measure in every round: a routine that takes a length, or one that counts
// SampleSize bytes (then the size passed to RunRounds must be SampleSize).
struct RoundRoutine {
  CountWithLength count;
  CountSample countSample;                // used only when count is null
  uint32_t calls = kCallsPerMeasurement;  // calls per measurement, at least 1
  const char* name = nullptr;             // for the progress display; may be null
  // Set: every call counts the next of these texts, written over the buffer (which must then be
  // writable and hold texts->Size() bytes), and a count other than expectedCount is a wrong one.
  UnseenTexts* unseen = nullptr;
  std::optional<uint32_t> expectedCount =
      std::nullopt;  // none: no count to check (see UnseenExpectedCount)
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

// rounds rounds over routines, each routine measured once per round on (buffer, size), every call
// timed on its own (MeasureEachCall, or MeasureEachCallUnseen for a routine with unseen texts),
// with the core clock calibrated at the start of every round.
struct RoundsResult {
  std::vector<std::vector<Measurement>> byRoutine;   // [routine][round]
  std::vector<std::vector<LearningCurve>> learning;  // [routine][round]
  std::vector<uint32_t> wrongCounts;                 // [routine]: over all its rounds
  std::vector<std::vector<uint32_t>> orders;         // [round]: routine indices in measuring order
  std::vector<std::optional<double>> calibrations;   // [round]: core cycles per tick, or none
};
RoundsResult RunRounds(std::span<const RoundRoutine> routines, uint8_t* buffer, uint32_t size,
                       uint32_t rounds, const RoundsObserver& observer = {});

// The time budget of one measurement: a routine slow enough that the designed 2000 calls would
// take longer than kBudgetSeconds gets the last of 10, 20, 50, 100, 200, 500 or 1000 calls that
// fits in it (never fewer than kMinimumCalls), so that a byte loop does not hold the run for
// seconds per round, and runs of the same build give a peer the same calls. 10 ms still holds
// the counter's ticks of a call to well under 0.1% (a scheduler tick or two lands in it), and it
// keeps the peers of a --peers run to about a third of its time at the designed sample's size.
constexpr double kBudgetSeconds = 0.010;
constexpr uint32_t kMinimumCalls = 10;
// The calls for a routine that takes secondsPerCall each.
uint32_t CallsWithinBudget(double secondsPerCall);
// The probe of ChooseCalls: calls to warm the routine, then kProbes measurements of kMinimumCalls.
constexpr uint32_t kWarmupCalls = 3;
constexpr uint32_t kProbes = 3;
// How far the probes of two runs differ on this kind of machine (a shared VM): 25% either way.
constexpr double kProbeSpread = 1.25;
struct CallsChoice {
  uint32_t calls;       // the calls per measurement for every round of the run
  uint32_t otherCalls;  // the step a probe kProbeSpread faster or slower would give; 0: the same
};
// CallsWithinBudget of secondsPerCall, and the step that a cost kProbeSpread lower or higher gets.
CallsChoice CallsChoiceFor(double secondsPerCall);
// Warms routine up, then takes the median of its ticks per call over kProbes measurements, in
// seconds at the counter's rate over the probe, and returns CallsWithinBudget of that: chosen
// once per run, before the first round, and kept for every round.
CallsChoice ChooseCalls(const RoundRoutine& routine, const uint8_t* buffer, uint32_t size);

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

// What every unseen call of r on (buffer, size) must count: its count of the text itself, since a
// new order of the same lines keeps every count. None for the compute ceiling, which counts the LF
// bytes of its data's first block only, so that a new order changes its count.
std::optional<uint32_t> UnseenExpectedCount(const RunRecord& record, const RecordRoutine& r,
                                            const uint8_t* buffer, uint32_t size);

// Sets record.caches to this processor's data and unified levels, for the note on a sample at a
// level's edge and the comparison inside a level.
void RecordCaches(RunRecord& record);

// Measures the record's contestants and peers (those that run on this processor) in `rounds`
// interleaved rounds on the loaded sample, and keeps every round's figures, learning curves, order
// and calibration in record, with the processor's cache levels. The contestants and the load
// ceiling get the designed 2000 calls; the other peers the calls of their time budget. A peer
// that cannot run here gets its reason in `skipped`. With unseen, every routine is measured a
// second time in each round with every call on a text it has not counted before (UnseenTexts of
// the sample: its lines in new orders, or, when it is its own ring for reach, the sample as it
// lies), into its unseen record; the sample is back in place after each such measurement. reach
// other than kPredictorReach is for tests.
void MeasureInRounds(RunRecord& record, uint32_t rounds, const RoundsObserver& observer = {},
                     bool unseen = false, uint32_t reach = kPredictorReach);
