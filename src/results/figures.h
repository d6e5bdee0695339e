// The figures derived from the measurements: statistics over repeats, cycles per byte, the
// per-round multiples of the load ceiling with their intervals, err% and the stability marks, the
// core clock's calibrations, and their text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record/run_record.h"
#include "stats/calibrations.h"
#include "stats/statistics.h"

// Cycles per byte from the median cycles per call of a routine's repeats (a negative cost, from
// noise, counts as zero); none when nothing was timed or the sample is empty.
std::optional<double> CyclesPerByte(const RoutineRecord& routine, uint32_t sampleSize);

// The load ceiling's record, or null when it is not in the run or was not timed.
const RoutineRecord* FindLoadCeiling(const RunRecord& record);
// The timed compute ceiling of routine (the peer whose ceilingOf names it), or null.
const RoutineRecord* FindComputeCeiling(const RunRecord& record, const RoutineRecord& routine);

// The routine's multiple of the ceiling in each round: its cycles per call over the ceiling's in
// the same round, so that a drift of the machine between rounds cancels out. Rounds where either
// figure is not above zero (noise on a near-empty call) are left out.
std::vector<double> CeilingRatios(const RoutineRecord& routine, const RoutineRecord& ceiling);

// A row over this err% is unstable; so is a routine that makes the ceiling's loads shown below
// kCeilingFloor times the ceiling, which only noise can explain.
constexpr double kUnstableErrPercent = 5.0;
constexpr double kCeilingFloor = 0.97;

// Nanoseconds for `ticks` time-stamp ticks at the record's measured counter rate; none when the
// rate is not known.
std::optional<double> TicksToNanoseconds(double ticks, const RunRecord& record);
// Decimal gigabytes per second (bytes per second / 10^9) for `bytes` in `nanoseconds`; none when
// the time is not above zero.
std::optional<double> GigabytesPerSecond(uint32_t bytes, std::optional<double> nanoseconds);

// Everything a row shows about one timed routine.
struct RoutineFigures {
  std::optional<double> medianTicksPerCall;     // the median over its measurements
  std::optional<double> nanosecondsPerCall;     // that median at the measured counter rate
  std::optional<double> gigabytesPerSecond;     // the sample's bytes over that time, decimal
  std::optional<double> cyclesPerByte;          // median ticks per call over the sample's size
  std::optional<double> coreCyclesPerByte;      // the same in core cycles, when the clock is known
  std::optional<MedianInterval> cyclesPerCall;  // its median and 95% interval (6 rounds or more)
  std::optional<double> ceilingMultiple;        // median of the per-round multiples
  std::optional<MedianInterval> ceilingInterval;
  // For a routine with a compute ceiling of its own (contestant 1): its multiple of that ceiling,
  // and of the higher of its two ceilings in each round, the bound that holds for it, with the
  // ceiling that is the higher in most rounds.
  std::optional<double> computeMultiple;
  std::optional<double> boundMultiple;
  std::optional<MedianInterval> boundInterval;
  const char* bound = nullptr;       // "load ceiling" or "compute ceiling"; null without both
  std::optional<double> errPercent;  // of the cycles per call; with 2 rounds or more
  bool belowCeiling = false;         // makes the ceiling's loads, yet shown below kCeilingFloor
  bool unstable = false;             // err% over the limit, or belowCeiling
  uint32_t migrations = 0;           // measurements that changed processors
  // Measured in fresh processes (2 or more kept): the figures above are then the median of the
  // process medians with a between-process interval, err% the median of the processes' own, and
  // this the err% of the process medians about their median.
  uint32_t processes = 0;
  std::optional<double> betweenPercent;
};
RoutineFigures DeriveFigures(const RunRecord& record, const RoutineRecord& routine);

// Whether the run timed its routines on unseen texts too (--unseen) and kept such measurements.
bool HasUnseen(const RunRecord& record);
// The run as its unseen measurements saw it: every routine's measurements (and, measured in
// processes, every kept process's) replaced by its unseen ones, round for round, so that each
// figure, interval, multiple of the ceiling and summary of the text counted once is derived by
// the very code that derives the learned one. A ceiling multiple is then the routine's unseen
// call over the ceiling's unseen call of the same round: both on a text just rewritten.
RunRecord UnseenRun(const RunRecord& record);
// One routine so: its unseen measurements in place of its learned ones.
RoutineRecord UnseenRoutine(const RoutineRecord& routine);

// Below this many kilocycles per call the whole kilocycles of the design lose their precision (a
// 32 KiB sample reads 0 or 2): the rows then give kilocycles to two decimals, taken from the ticks.
constexpr double kPreciseKilocycles = 10;

// A routine's kilocycles per call as the rows write them: the minimum, the median and the spread
// (maximum over minimum, "-" when the minimum is zero) of its measurements. Whole kilocycles as
// the timed section prints them; to two decimals from the ticks below kPreciseKilocycles.
struct KilocycleText {
  std::string minimum, median, spread;
};
KilocycleText KilocyclesOf(const RoutineRecord& routine);

// A routine's median in each kept process of one build, in the order they ran: of its cycles per
// call, of its multiples of the ceiling (when that process timed the ceiling), and its err% within
// the process (with 2 rounds or more). Processes that did not time it are left out.
struct ProcessMedians {
  std::vector<double> cyclesPerCall, ceilingMultiples, errPercents;
};
ProcessMedians MediansByProcess(const std::vector<ProcessRecord>& processes,
                                const std::string& routine, bool otherBuild = false);

// The kept processes of this build (or the other); 0 for a run measured in its own process.
uint32_t KeptProcesses(const RunRecord& record, bool otherBuild = false);

// The rows marked unstable, and the measurements that migrated, over the whole run (the unseen
// ones of --unseen included).
uint32_t UnstableRows(const RunRecord& record);
uint32_t Migrations(const RunRecord& record);
// The measurements of one routine that migrated.
uint32_t Migrations(const RoutineRecord& routine);

// value with exactly `decimals` digits after the point, rounded to nearest; "-" for none.
std::string FormatFixed(std::optional<double> value, int decimals);
// A percentage with its sign, "+1.2%" or "-3.4%"; one that rounds to zero is "+0.0%";
// "-" for none.
std::string FormatSignedPercent(double percent);
// A median of whole numbers: without decimals when whole, else with one (x.5).
std::string FormatMedian(double median);
// The bound of a routine with two ceilings, as the rows and the summary write it: "bound: load
// ceiling at 1.19x (95% 1.14 to 1.24), 1.24x compute ceiling". f.bound is set.
std::string BoundText(const RoutineFigures& f);
// "low to high", each with `decimals` digits: an interval as every output writes it.
std::string RangeText(double low, double high, int decimals);
// "median of N rounds" (or "N interleaved rounds"): how a figure over rounds was taken.
std::string MedianOfRoundsText(uint32_t rounds, bool interleaved = false);
// text filled with blanks to width characters, after it or (right) before it; never cut.
std::string Padded(const std::string& text, size_t width, bool right = false);
