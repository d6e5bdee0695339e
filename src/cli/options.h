// The command line into one run plan. With no arguments the plan is exactly the designed
// benchmark; the options only add to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How the routines are measured: the designed one measurement each in list order, interleaved
// rounds (--repeat N or --peers), or the sweep over generated texts in place of the sample.
enum class RunMode { kDesigned, kRounds, kSweep };

// One output file asked for: the option that names its format ("--json", "--svg", "--markdown")
// and the path given to it.
struct OutputFile {
  std::string option;
  std::string path;
};

struct RunPlan {
  std::string samplePath;  // empty: the default path, with the built-in sample as fallback
  bool peers = false;      // --peers: time the peers and quote every row against the load ceiling
  RunMode mode = RunMode::kDesigned;
  // Measurements per routine: 1 in the designed run, the N of --repeat in rounds, and for the
  // sweep that N or kSweepMinRounds. The one source of the record's `repeat`.
  uint32_t rounds = 1;
  std::string comparePath;          // --compare FILE: a saved --json run; empty: none
  std::vector<OutputFile> outputs;  // in the order the formats are listed in --help

  bool Rounds() const { return mode == RunMode::kRounds; }
  bool Sweep() const { return mode == RunMode::kSweep; }
};

// Parses argv into plan. Returns -1 when the run should go on, or the exit code to end with at
// once: 0 after --help or --version (on standard output), 2 after a usage error (the message and a
// pointer to --help on standard error), among them an output FILE that cannot be written.
int ParseOptions(int argc, const char* const* argv, RunPlan& plan);
