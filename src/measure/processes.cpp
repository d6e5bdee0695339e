// The process driver: each child started through the platform layer with its arguments as a
// vector, its standard output thrown away and its standard error and record in temporary files
// that are read back and removed (and removed by an interrupt, which ends the child too).
#include "measure/processes.h"

#include <algorithm>
#include <cstdio>

#include "cpu/cpu.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "stats/statistics.h"

namespace {

// The program's ending (".exe"), for a copy that Windows will start; empty when it has none.
std::string ProgramEnding(const std::string& program) {
  const size_t dot = program.find_last_of("./\\");
  return dot != std::string::npos && program[dot] == '.' ? program.substr(dot) : "";
}

}  // namespace

std::string ProcessTemporaryFile(uint32_t number, const char* ending) {
  // The process id alone names a file that an earlier process of the same id left behind when
  // it was killed outright (ids come round again), and the copy, made only where no file is,
  // would then fail: a mark of this invocation, read once from the counter, keeps the names apart.
  static const std::string kMark = [] {
    const uint64_t ticks = SerialisedTimestamp();
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(ticks ^ (ticks >> 32)));
    return std::string(hex);
  }();
  return platform::TemporaryDirectory() + "linebench-" + std::to_string(platform::ProcessId()) +
         "-" + kMark + "-" + std::to_string(number) + ending;
}

std::string LastLine(const std::string& path) {
  std::string text, reason;
  if (!ReadTextFile(path, text, reason)) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

std::string FreshCopyPath(const ProcessBuild& build, uint32_t number) {
  return ProcessTemporaryFile(number, ("-program" + ProgramEnding(build.program)).c_str());
}

namespace {

// The arguments of one process: the program, its options, the record file, the fault, the sample.
std::vector<std::string> Arguments(const ProcessBuild& build, const std::string& recordPath,
                                   const std::string& fault, const std::string& samplePath) {
  std::vector<std::string> arguments = {build.program};
  arguments.insert(arguments.end(), build.options.begin(), build.options.end());
  arguments.insert(arguments.end(), {"--json", recordPath});
  if (!fault.empty()) arguments.insert(arguments.end(), {"--process-fault", fault});
  if (!samplePath.empty()) {
    if (samplePath[0] == '-') arguments.push_back("--");  // a SAMPLE that looks like an option
    arguments.push_back(samplePath);
  }
  return arguments;
}

// Runs the child from a fresh copy of its program in the temporary directory, removed when the
// child has ended however it ended: every process reads its code from pages of its own, so where
// the system happened to cache one file of the build is not a property of that build's figures.
platform::ChildEnd RunFromFreshCopy(const ProcessBuild& build, uint32_t number,
                                    std::vector<std::string> arguments,
                                    const std::string& errorPath, uint32_t limitMilliseconds) {
  platform::TemporaryFile copy(FreshCopyPath(build, number));
  std::string reason;
  if (!platform::CopyExecutable(build.program, copy.Path(), reason)) {
    copy.Release();  // a failed copy removes what it made itself; a file it found is not ours
    return {platform::ChildEndKind::kNotStarted, 0, "could not be copied to run: " + reason};
  }
  arguments.front() = copy.Path();
  return platform::RunChild(copy.Path(), arguments, "", errorPath, limitMilliseconds);
}

// Why a kept process of this build cannot be merged with the record, having timed a sample of
// sampleSize bytes; empty when it can.
std::string Mismatch(const RunRecord& record, uint32_t sampleSize, const ProcessRecord& p) {
  if (p.sampleSize != sampleSize) {
    return "it timed a sample of " + std::to_string(p.sampleSize) + " bytes, not " +
           std::to_string(sampleSize);
  }
  const std::vector<const RoutineRecord*> routines = record.Routines();
  if (p.routines.size() != routines.size()) return "its record holds other routines";
  for (size_t i = 0; i < routines.size(); ++i) {
    const RoutineRecord& r = p.routines[i];
    if (r.routine != routines[i]->routine) return "its record holds other routines";
    const UnseenRecord& u = r.unseen;
    if (r.cyclesPerCall.size() != r.kilocycles.size() ||
        r.cyclesPerCall.size() != r.migrated.size() ||
        u.cyclesPerCall.size() != u.kilocycles.size() ||
        u.cyclesPerCall.size() != u.migrated.size() ||
        (!u.cyclesPerCall.empty() && u.cyclesPerCall.size() != r.cyclesPerCall.size())) {
      return "its record of " + r.routine + " is inconsistent";
    }
  }
  for (const RoundRecord& round : p.rounds) {
    for (const uint32_t k : round.order) {
      if (k >= p.routines.size() || p.routines[k].cyclesPerCall.size() != p.rounds.size())
        return "its rounds do not match its routines";
    }
  }
  return "";
}

// Appends from's unseen measurements, one per round, to to's.
void MergeUnseen(UnseenRecord& to, const UnseenRecord& from) {
  to.cyclesPerCall.insert(to.cyclesPerCall.end(), from.cyclesPerCall.begin(),
                          from.cyclesPerCall.end());
  to.kilocycles.insert(to.kilocycles.end(), from.kilocycles.begin(), from.kilocycles.end());
  to.migrated.insert(to.migrated.end(), from.migrated.begin(), from.migrated.end());
  if (!from.cyclesPerCall.empty()) to.count = from.count;
  to.wrongCounts += from.wrongCounts;
}

// Appends a kept process of this build to the record's routines and rounds.
void Merge(RunRecord& record, const ProcessRecord& p) {
  for (size_t i = 0; i < p.routines.size(); ++i) {
    RoutineRecord& to = record.Routine(static_cast<uint32_t>(i));
    const RoutineRecord& from = p.routines[i];
    to.cyclesPerCall.insert(to.cyclesPerCall.end(), from.cyclesPerCall.begin(),
                            from.cyclesPerCall.end());
    to.kilocycles.insert(to.kilocycles.end(), from.kilocycles.begin(), from.kilocycles.end());
    to.migrated.insert(to.migrated.end(), from.migrated.begin(), from.migrated.end());
    if (!from.cyclesPerCall.empty()) {
      to.count = from.count;
      to.callsPerMeasurement = from.callsPerMeasurement;
    }
    if (to.skipped.empty()) to.skipped = from.skipped;
    MergeUnseen(to.unseen, from.unseen);
  }
  if (record.unseenTexts.empty()) record.unseenTexts = p.unseenTexts;
  record.rounds.insert(record.rounds.end(), p.rounds.begin(), p.rounds.end());
}

// The record's pinning and core clock from its kept processes: the first one's pinning, and the
// median of every process's clock.
void SummariseProcesses(RunRecord& record) {
  std::vector<double> clocks, rates;
  bool first = true;
  for (const ProcessRecord& p : record.processes) {
    if (!p.Kept() || p.otherBuild) continue;
    if (first) record.pinning = p.pinning;
    first = false;
    if (p.coreClockPerTsc) clocks.push_back(*p.coreClockPerTsc);
    if (p.tscTicksPerSecond) rates.push_back(*p.tscTicksPerSecond);
  }
  if (!clocks.empty()) record.coreClockPerTsc = Median(clocks);
  if (!rates.empty()) record.tscTicksPerSecond = Median(rates);
}

}  // namespace

ProcessesPlan PlanProcesses(const RunPlan& plan, const std::string& ownPath) {
  ProcessesPlan p;
  std::vector<std::string> options;
  if (plan.peers) options.push_back("--peers");
  if (plan.rounds > 1) options.insert(options.end(), {"--repeat", std::to_string(plan.rounds)});
  if (plan.unseen) options.push_back("--unseen");
  if (plan.cutTo != 0) options.insert(options.end(), {"--size", std::to_string(plan.cutTo)});
  p.builds.push_back({ownPath, options, false});
  if (!plan.againstPath.empty()) p.builds.push_back({plan.againstPath, options, true});
  p.perBuild = plan.processes;
  p.samplePath = plan.samplePath;
  p.limitMilliseconds = plan.processLimitSeconds > 0 ? 1000 * plan.processLimitSeconds
                                                     : ProcessLimitMilliseconds(plan.rounds);
  p.faults = plan.childFaults;
  return p;
}

uint32_t ProcessLimitMilliseconds(uint32_t rounds) {
  return 60000 + 1000 * std::min<uint32_t>(rounds, 100000);
}

ProcessBuild CutBuild(const ProcessBuild& build, uint32_t cutTo) {
  ProcessBuild cut = build;
  for (size_t i = 0; i + 1 < cut.options.size(); ++i) {
    if (cut.options[i] == "--size")
      cut.options.erase(cut.options.begin() + i, cut.options.begin() + i + 2);
  }
  cut.options.insert(cut.options.end(), {"--size", std::to_string(cutTo)});
  return cut;
}

namespace {

// Runs process `number` of build (with its fault, if any) and reads its record back; a failure
// is the record's.
ProcessRecord RunProcess(const ProcessesPlan& plan, const ProcessBuild& build, uint32_t number,
                         const ProcessReader& read, const std::string& fault) {
  const platform::TemporaryFile recordFile(ProcessTemporaryFile(number, ".json"));
  const platform::TemporaryFile errorFile(ProcessTemporaryFile(number, ".err"));
  const std::string& recordPath = recordFile.Path();
  const std::string& errorPath = errorFile.Path();
  const platform::ChildEnd end =
      RunFromFreshCopy(build, number, Arguments(build, recordPath, fault, plan.samplePath),
                       errorPath, plan.limitMilliseconds);
  ProcessRecord p;
  p.number = number;
  p.otherBuild = build.other;
  if (end.kind == platform::ChildEndKind::kTimedOut) {
    p.failure = end.reason + " (" + std::to_string(plan.limitMilliseconds / 1000) + " s)";
  } else if (end.kind != platform::ChildEndKind::kExited || end.code != 0) {
    p.failure = end.reason;
    const std::string said = LastLine(errorPath);
    if (!said.empty()) p.failure += ": " + said;
  } else {
    std::string text, reason;
    if (!ReadTextFile(recordPath, text, reason)) {
      p.failure = "wrote no record: " + reason;
    } else if (!read(text, p, reason)) {
      p.failure = "wrote a record that cannot be read: " + reason;
    }
  }
  return p;
}

}  // namespace

void MeasureInProcesses(RunRecord& record, const ProcessesPlan& plan, const ProcessReader& read,
                        const ProcessesObserver& observer) {
  const uint32_t sizes = plan.inLevelCutTo != 0 ? 2 : 1;
  const uint32_t builds = static_cast<uint32_t>(plan.builds.size());
  const uint32_t total = plan.perBuild * builds * sizes;
  record.inLevelCutTo = plan.inLevelCutTo;
  for (uint32_t number = 1; number <= total; ++number) {
    // ABAB...: the builds take turns, so that a drift of the machine falls on both alike; with a
    // second size, each turn of the builds is followed by one at the cut size in the other order
    // (AB BA), so that both sizes see the same machine state.
    const uint32_t step = (number - 1) % (builds * sizes);
    const bool inLevel = step >= builds;
    const ProcessBuild& build = plan.builds[inLevel ? builds * sizes - 1 - step : step];
    if (observer) observer(number, total, build.other);
    const auto fault = plan.faults.find(number);
    platform::EndIfInterrupted();
    ProcessRecord p =
        RunProcess(plan, inLevel ? CutBuild(build, plan.inLevelCutTo) : build, number, read,
                   fault != plan.faults.end() && !build.other ? fault->second : "");
    if (p.Kept() && !p.otherBuild) {
      // A process of the cut size is held against the first one's size.
      const std::vector<ProcessRecord>& cuts = record.inLevelProcesses;
      const auto first = std::find_if(cuts.begin(), cuts.end(), [](const ProcessRecord& q) {
        return q.Kept() && !q.otherBuild;
      });
      const uint32_t size = !inLevel              ? record.sampleSize
                            : first != cuts.end() ? first->sampleSize
                                                  : p.sampleSize;
      p.failure = Mismatch(record, size, p);
      if (p.Kept() && !inLevel) Merge(record, p);
    }
    if (!p.Kept()) {
      p.routines.clear();
      p.rounds.clear();
    }
    (inLevel ? record.inLevelProcesses : record.processes).push_back(std::move(p));
  }
  SummariseProcesses(record);
}

std::string ProbeBuild(const std::string& program, const std::string& samplePath,
                       const ProcessReader& read, std::string& reason) {
  constexpr uint32_t kVersionLimit = 20000;
  std::string text, ignored;
  platform::ChildEnd end;
  {
    const platform::TemporaryFile output(ProcessTemporaryFile(0, ".version"));
    const platform::TemporaryFile error(ProcessTemporaryFile(0, ".err"));
    end = platform::RunChild(program, {program, "--version"}, output.Path(), error.Path(),
                             kVersionLimit);
    ReadTextFile(output.Path(), text, ignored);
  }
  if (end.kind == platform::ChildEndKind::kNotStarted) {
    reason = end.reason;
    return "";
  }
  const std::string first = text.substr(0, text.find_first_of("\r\n"));
  if (end.kind != platform::ChildEndKind::kExited || end.code != 0 ||
      first.rfind("linebench ", 0) != 0 || first.size() == 10) {
    reason = "not a linebench: '--version' " +
             (end.kind == platform::ChildEndKind::kExited && end.code == 0
                  ? std::string("did not print \"linebench VERSION\" first")
                  : end.reason);
    return "";
  }
  // A short run of the designed kind shows the schema of its record before any process counts.
  ProcessesPlan plan;
  plan.builds = {{program, {}, true}};
  plan.samplePath = samplePath;
  plan.limitMilliseconds = ProcessLimitMilliseconds(1);
  RunRecord scratch;
  MeasureInProcesses(scratch, plan, read, {});
  const ProcessRecord& p = scratch.processes.front();
  if (!p.Kept()) {
    reason = "its run with --json " + p.failure;
    return "";
  }
  return first;
}
