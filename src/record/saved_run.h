// A run as a saved linebench-run-2 file holds it, in the shape a comparison needs: the build's
// facts, the sample's, and each timed routine's figures round by round. --compare reads one from
// a file (record/saved_run_reader.h); results/comparison.h also makes one of this run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/run_record.h"

// One routine of a run, as a comparison needs it: its figures round by round.
struct SavedRoutine {
  std::string name;
  bool loadCeiling = false;
  // A peer whose code no build's change touches (not a compute ceiling, which repeats a
  // contestant's own body): across invocations it moves only with the machine.
  bool control = false;
  std::vector<double> cyclesPerCall;     // per round
  std::vector<double> ceilingMultiples;  // per round; empty without the ceiling
  // Measured in fresh processes: the routine's median in each kept process (empty otherwise).
  std::vector<double> processCycles, processMultiples;
  bool contestant = false;  // else a peer
};

// A run as a linebench-run-2 file holds it, or as this run would write it.
struct SavedRun {
  std::string version, commit, compiler, counterFlags;
  uint32_t sampleSize = 0;  // the bytes timed
  uint32_t cutTo = 0;       // the --size they were cut with; 0 for a whole sample
  // The sample's hash and line ends; none in a file from a version that did not write them.
  std::optional<SampleFacts> sample;
  std::vector<SavedRoutine> routines;  // the timed ones, contestants then peers
  uint32_t processes = 1;              // the kept processes it was measured in
  // The machine it ran on: the report's first line, and the time-stamp counter's rate (none when
  // it was not measured).
  std::string processor;
  std::optional<double> tscTicksPerSecond;
  // --unseen: the routines as their unseen measurements saw them, in the same order and shape
  // (multiples over the ceiling's unseen calls); empty for a run without them.
  std::vector<SavedRoutine> unseen = {};
  // At a cache edge: the same run's processes on the sample cut inside the level below (its
  // cutTo the --size), at most one; empty when it measured none.
  std::vector<SavedRun> inLevel = {};
};
