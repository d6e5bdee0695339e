// --machines A.json B.json ...: saved runs of one sample from several machines in one table, a
// column per machine, to answer which routine wins on which processor. Each routine's figure on a
// machine is its multiple of that machine's load ceiling, which cancels the machine's clock and
// memory, and its speed in GB/s, which does not; both with their 95% intervals. Nothing here is
// measured: the figures come from the saved runs alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "record/saved_run.h"

// A saved run and the file it was read from.
struct MachineRun {
  std::string path;
  SavedRun run;
};

// A figure with its 95% interval; low and high are none when the run had too few rounds (or
// processes) for one.
struct IntervalFigure {
  double median;
  std::optional<double> low, high;
};

// One routine on one machine.
struct MachineCell {
  std::optional<IntervalFigure> ceilingMultiple;     // none when the run had no load ceiling
  std::optional<IntervalFigure> gigabytesPerSecond;  // none when its counter's rate is unknown
  bool fastest = false;  // the contestant with the lowest time per call on this machine
};

struct MachinesTable {
  uint32_t sampleSize = 0;
  std::vector<std::string> processors, paths;  // one per machine, in the order given
  std::vector<std::string> routines;           // the first run's, then any the others add
  // [routine][machine]; none where that machine did not time the routine.
  std::vector<std::vector<std::optional<MachineCell>>> cells;
  std::vector<bool> contestants;  // [routine]: whether it is one of the four contestants
};

// Why run (the index-th) cannot share a table with the first: another sample, by its size or,
// where both files hold them, its hash and line ends; empty when it can.
std::string MachineMismatch(const std::vector<MachineRun>& runs, size_t index);

// The table of runs (2 or more, of one sample). Each figure is the median of the run's rounds
// with the order-statistic interval of the median (6 rounds or more), or, for a run in 2 or more
// fresh processes, the median of its process medians with the between-process interval, as that
// run's own rows give it. GB/s is the sample's bytes over the time per call at the run's counter
// rate, its interval that of the ticks per call turned over.
MachinesTable TabulateMachines(const std::vector<MachineRun>& runs);
