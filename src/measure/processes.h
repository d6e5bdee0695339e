// Measuring in fresh processes: the run's timed section done by K child processes of this build
// (and, with --against, K of another build in alternation, ABAB...), each with the same options
// and processor policy, each handing its whole record back as a --json file. The parent keeps
// every process in the record, merges this build's kept ones into the record's routines and
// rounds, and prints nothing: a child that fails is a ProcessRecord with its failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/options.h"
#include "record/run_record.h"

// A build to run: its program and the public options it takes (--peers, --repeat N).
struct ProcessBuild {
  std::string program;
  std::vector<std::string> options;
  bool other = false;
};

// Reads the text a process wrote with --json into process (its routines, rounds, calibrations,
// build); false with reason when the text is not such a record.
using ProcessReader =
    std::function<bool(const std::string& text, ProcessRecord& process, std::string& reason)>;

struct ProcessesPlan {
  std::vector<ProcessBuild> builds;  // one, or this build and the other, alternating
  uint32_t perBuild = 1;             // processes of each build
  std::string samplePath;            // passed on as given; empty: the default
  // Also run each process's build on the sample cut with --size inLevelCutTo, right after it
  // (record.inLevelProcesses); 0: not.
  uint32_t inLevelCutTo = 0;
  uint32_t limitMilliseconds = 0;  // for each process; past it the process is killed
  // The internal fault hook of the process tests: process number -> the --process-fault mode it
  // is started with (this build only).
  std::map<uint32_t, std::string> faults;
};

// The processes a run plan asks for (--processes, --against, the fault hook), with this program
// at ownPath: its public options, the same for both builds.
ProcessesPlan PlanProcesses(const RunPlan& plan, const std::string& ownPath);

// Called before each process starts: its number (1-based), of how many, and whether it is the
// other build's.
using ProcessesObserver = std::function<void(uint32_t number, uint32_t total, bool other)>;

// Runs the processes of plan one after the other and fills record.processes. A kept process of
// this build must have timed the sample of record.sampleSize and every routine record holds; its
// rounds are appended to record's routines and rounds, its calibrations to the record's.
void MeasureInProcesses(RunRecord& record, const ProcessesPlan& plan, const ProcessReader& read,
                        const ProcessesObserver& observer = {});

// The build with --size cutTo in place of any --size it had: its runs on the sample's first
// cutTo bytes, cut to whole lines.
ProcessBuild CutBuild(const ProcessBuild& build, uint32_t cutTo);

// A temporary file of process `number` with this ending, unique to this run.
std::string ProcessTemporaryFile(uint32_t number, const char* ending);

// Where a fresh copy of build's program is made for process `number`, in the temporary
// directory: every process reads its code from pages of its own, so where the system happened to
// cache one file of the build is not a property of that build's figures.
std::string FreshCopyPath(const ProcessBuild& build, uint32_t number);

// The last line of what a child wrote to the file at path (its standard error), to quote beside
// its failure; empty when it wrote nothing.
std::string LastLine(const std::string& path);

// The per-process time limit for a run of `rounds` rounds: a minute, and a second per round.
uint32_t ProcessLimitMilliseconds(uint32_t rounds);

// Checks that program is a linebench that this one can measure against: it starts, `--version`
// prints "linebench VERSION" first within the limit, and a plain run with --json on sample writes
// a record that read accepts. Returns the version line, or empty with reason.
std::string ProbeBuild(const std::string& program, const std::string& samplePath,
                       const ProcessReader& read, std::string& reason);
