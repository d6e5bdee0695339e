// The command line into one run plan. With no arguments the plan is exactly the designed
// benchmark; the options only add to it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "record/run_record.h"

// How the routines are measured: the designed one measurement each in list order, interleaved
// rounds (--repeat N, --peers or --unseen), rounds in fresh processes (--processes K, or --against
// OTHER with --processes K), paired rounds of two live builds (--against OTHER), the child's side
// of those (--serve-rounds, internal), or the sweep over generated texts in place of the sample.
// Each mode has its unit in
// measure/ (the runner's switch) and its sections in report/ (run_console.cpp); with no default
// in either switch, the compiler names both places for a mode added here.
// --predict reads a saved sweep and times nothing.
enum class RunMode { kDesigned, kRounds, kProcesses, kSweep, kPredict, kPaired, kServeRounds };

// One output file asked for: the option that names its format ("--json", "--svg", "--markdown",
// "--csv", "--gbench-json") and the path given to it; kStandardOutput for standard output.
struct OutputFile {
  std::string option;
  std::string path;
};

// What --version's commit line says of a build made outside a git checkout, whose commit is empty.
constexpr const char* kUnknownCommit = "unknown (not built from a git checkout)";

// The FILE that stands for standard output: the document goes there in place of the report.
constexpr const char* kStandardOutput = "-";

// --max-time's default, and the range it takes.
constexpr uint32_t kDefaultMaxSeconds = 45;
constexpr uint32_t kMaxMaxSeconds = 3600;

struct RunPlan {
  std::string samplePath;  // empty: the default path, with the built-in sample as fallback; "-":
                           // standard input
  // Some option was given: the sample may then be larger than the designed run's buffer.
  bool anyOption = false;
  // --size BYTES: time only the sample's first BYTES, cut to whole lines; 0: the whole sample.
  uint32_t cutTo = 0;
  bool peers = false;  // --peers: time the peers and quote every row against the load ceiling
  RunMode mode = RunMode::kDesigned;
  // Measurements per routine: 1 in the designed run, the N of --repeat in rounds (in each process
  // of kProcesses), and for the sweep that N or kSweepMinRounds. The one source of the record's
  // `repeat`.
  uint32_t rounds = 1;
  std::string comparePath;          // --compare FILE: a saved --json run; empty: none
  std::string predictPath;          // --predict SWEEP: a saved --sweep --json run; empty: none
  std::vector<OutputFile> outputs;  // in the order the formats are listed in --help
  // --unseen: the rounds also measure every routine with every call on a text it has not counted
  // before; with --sweep, the sweep measures so instead.
  bool unseen = false;

  // --processes K: the timed section in K fresh processes of this build (1: in this process).
  uint32_t processes = 1;
  std::string againstPath;  // --against OTHER: K processes of each build, alternating; or empty
  // --against without --processes: pairs until every contestant is decided or this many seconds
  // of the run have passed (--max-time).
  uint32_t maxSeconds = kDefaultMaxSeconds;
  // Internal, for the tests of paired rounds: exactly this many pairs, decided or not
  // (LINEBENCH_TEST_PAIRS); 0: until decided, within maxSeconds.
  uint32_t testPairs = 0;
  // --machines RUN.json...: saved runs of several machines put in one table (Markdown, CSV or
  // SVG); nothing is measured then. Empty: none.
  std::vector<std::string> machinePaths;
  // Internal, for the process tests only (docs/developing.md): the fault this process is to
  // show (--process-fault: "exit", "kill", "garbage", "hang"), the faults to hand to its child
  // processes by number (LINEBENCH_TEST_PROCESS_FAULTS="2=kill,3=hang") and their time limit in
  // seconds (LINEBENCH_TEST_PROCESS_LIMIT; 0: the default).
  std::string processFault;
  std::map<uint32_t, std::string> childFaults;
  uint32_t processLimitSeconds = 0;
  // Internal, for the tests' short sweep: the largest text of a sweep in bytes
  // (LINEBENCH_TEST_SWEEP_TOP); 0 for the sweep's own top.
  uint64_t sweepTopBytes = 0;

  // Whether an output goes to standard output, in place of the report.
  bool OutputToStdout() const {
    for (const OutputFile& output : outputs) {
      if (output.path == kStandardOutput) return true;
    }
    return false;
  }
};

// Parses argv into plan. Returns -1 when the run should go on, or the exit code to end with at
// once: 0 after --help or --version (on standard output), 2 after a usage error (the message and a
// pointer to --help on standard error), among them an output FILE that cannot be written and two
// outputs to standard output. When the run goes on with an output to standard output, the report
// is silenced, so that a pipe gets the document alone; a --process-fault ends the process here.
int ParseOptions(int argc, const char* const* argv, RunPlan& plan);

// The refusal of an option's value found after parsing (a --compare FILE that is no comparable
// run, an --against OTHER that is no linebench): "linebench: OPTION VALUE: REASON" on standard
// error. Returns the usage error's exit code, 2.
int RefuseOption(const std::string& option, const std::string& value, const std::string& reason);
