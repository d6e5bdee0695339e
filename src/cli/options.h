// The command line. With no arguments the run is exactly the designed benchmark; the options only
// add to it.
#pragma once

#include <cstdint>
#include <string>

struct Options {
  std::string samplePath;   // empty: the default path, with the built-in sample as fallback
  bool peers = false;       // --peers: time the peers and quote every row against the load ceiling
  uint32_t repeat = 1;      // --repeat N: measurements per routine, 1 to 1000
  std::string jsonPath;     // --json FILE: every figure of the run as JSON; empty: none
  std::string svgPath;      // --svg FILE: a bar chart of cycles per byte; empty: none
  std::string comparePath;  // --compare FILE: a saved --json run to compare with; empty: none
  // --sweep: the sweep over generated texts in place of the sample, over this many rounds (the
  // --repeat N, or kSweepMinRounds); 0 without --sweep.
  uint32_t sweepRounds = 0;
  std::string markdownPath;  // --markdown FILE: the run's table as Markdown; empty: none
  // --unseen: also measure every routine with every call on a text it has not counted before
  // (with --sweep: the sweep measures so instead)
  bool unseen = false;

  // Whether the routines are measured in interleaved rounds instead of once each in list order.
  bool Rounds() const { return repeat > 1 || peers || unseen; }
  bool Sweep() const { return sweepRounds != 0; }
};

// Parses argv into options. Returns -1 when the run should go on, or the exit code to end with at
// once: 0 after --help or --version (on standard output), 2 after a usage error (the message and a
// pointer to --help on standard error), among them an output FILE that cannot be written.
int ParseOptions(int argc, const char* const* argv, Options& options);
