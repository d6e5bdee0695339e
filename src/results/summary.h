// The conclusion of a run measured in rounds: which contestant is fastest and at what multiple of
// the load ceiling, how many times slower each other contestant is, and how the fastest stands
// against memchr and the widest vector peer. Every ratio is the median of ratios taken within one
// unit of replication (a round: both routines measured under the same state of the machine),
// with its 95% interval, as the ceiling multiple is. The console, the Markdown and the JSON all
// take it from here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "stats/statistics.h"

// The ratios of a's ticks per call over b's, one per unit of replication where both have a figure
// above zero. The summary takes them through this, so that another unit (a process) can stand in.
using RatioSamples = std::vector<double> (*)(const RunRecord& record, const RoutineRecord& a,
                                             const RoutineRecord& b);

// Per round: a's ticks per call over b's in the same round (the rule of CeilingRatios).
std::vector<double> PerRoundRatios(const RunRecord& record, const RoutineRecord& a,
                                   const RoutineRecord& b);

// Per kept process of this build: a's median ticks per call over b's in the same process, the
// replication of a run measured in fresh processes.
std::vector<double> PerProcessRatios(const RunRecord& record, const RoutineRecord& a,
                                     const RoutineRecord& b);

// Another routine against the fastest contestant.
struct SummaryRatio {
  std::string routine;
  double median;  // its ticks per call over the fastest's: above 1 it is slower than the fastest
  std::optional<MedianInterval> interval;  // 95%; none with fewer than 6 ratios
  // The C runtime whose code the routine is (a peer that calls memchr); empty for code of
  // linebench's own, which the compiler made at the project's flags.
  std::string runtime;
};

struct RunSummary {
  std::string fastest;                            // the contestant of lowest median ticks per call
  double medianTicksPerCall = 0;                  // its median over the measurements
  std::optional<double> nanosecondsPerCall;       // at the measured counter rate
  std::optional<double> gigabytesPerSecond;       // decimal
  std::optional<double> ceilingMultiple;          // median of its ratios over the ceiling
  std::optional<MedianInterval> ceilingInterval;  // 95%
  std::string bound;  // with two ceilings: the bound that holds for it (BoundText); else empty
  std::vector<SummaryRatio> contestants;  // the other timed contestants, in list order
  std::vector<SummaryRatio> peers;        // memchr, then the widest vector peer, if timed
};

// The summary of record, or none when no contestant was timed (or with no rounds at all: the
// designed run has none).
std::optional<RunSummary> SummariseRun(const RunRecord& record, RatioSamples ratios = nullptr);

// The summary as lines of text without line ends, the same for every output: "Fastest
// contestant: NAME, ...", one line per other contestant ("NAME is 2.78x slower (95% 2.60 to
// 3.00)"), then, when peers were timed, one line "Against the peers: NAME is 6.80x faster than
// MemchrLf (...) and 1.55x slower than Avx512BwLf (...)".
// A peer of the runtime's adds a last line: "MemchrLf calls the memchr of glibc 2.36: ...".
std::vector<std::string> SummaryLines(const RunSummary& summary);

// Every summary line of record: SummaryLines of SummariseRun, then, with --unseen, those of its
// unseen run (UnseenRun), each opened by "On a text counted once, "; none without a summary.
std::vector<std::string> RunSummaryLines(const RunRecord& record);

// Nanoseconds with the decimals their size warrants (2 below 10, 1 below 1000, else none).
std::string NanosecondsText(double nanoseconds);
