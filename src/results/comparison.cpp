// The comparison of two runs, routine by routine: the change of each and its 95% interval.
#include "results/comparison.h"

#include <algorithm>

#include "build_facts.h"
#include "results/figures.h"
#include "stats/between_processes.h"

namespace {

// "1.1.0 (abc1234)", or the version alone outside a git checkout.
std::string VersionText(const std::string& version, const std::string& commit) {
  return commit.empty() ? version : version + " (" + commit + ")";
}

}  // namespace

std::string HashHex(uint64_t hash) {
  char text[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = "0123456789abcdef"[hash & 15];
  return std::string(text, 16);
}

namespace {

// Fills each routine's process medians from the record's kept processes of one build.
void AddProcessMedians(const RunRecord& record, bool otherBuild, SavedRun& run) {
  if (record.processes.empty()) return;  // measured in its own process: one
  run.processes = KeptProcesses(record, otherBuild);
  if (run.processes < 2) return;
  for (SavedRoutine& routine : run.routines) {
    const ProcessMedians m = MediansByProcess(record.processes, routine.name, otherBuild);
    routine.processCycles = m.cyclesPerCall;
    routine.processMultiples = m.ceilingMultiples;
  }
}

// The fewest rounds on each side for an interval of the change within processes. Against a long
// side, a side of one round still has enough ways to be arranged for the rank test, but its
// interval is only the spread of the other side's rounds: it says nothing of the change.
constexpr size_t kShiftMinRounds = 4;

// Only figures above zero have a ratio: a round or process lost in noise is left out.
std::vector<double> AboveZero(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !(v > 0); }),
               values.end());
  return values;
}

}  // namespace

SavedRun SavedRunOfOtherBuild(const RunRecord& record) {
  SavedRun run;
  run.sampleSize = record.sampleSize;
  for (const ProcessRecord& p : record.processes) {
    if (!p.Kept() || !p.otherBuild) continue;
    if (run.version.empty()) {
      run.version = p.version;
      run.commit = p.commit;
      run.compiler = p.compiler;
      run.counterFlags = p.counterFlags;
      for (const RoutineRecord& r : p.routines) {
        if (!r.cyclesPerCall.empty())
          run.routines.push_back({r.routine, r.loadCeiling, {}, {}, {}, {}, r.contestant});
      }
    }
    // The rounds of every process one after another, for a side of fewer than 2 processes.
    const RoutineRecord* ceiling = nullptr;
    for (const RoutineRecord& r : p.routines) {
      if (r.loadCeiling && !r.cyclesPerCall.empty()) ceiling = &r;
    }
    for (SavedRoutine& routine : run.routines) {
      for (const RoutineRecord& r : p.routines) {
        if (r.routine != routine.name) continue;
        routine.cyclesPerCall.insert(routine.cyclesPerCall.end(), r.cyclesPerCall.begin(),
                                     r.cyclesPerCall.end());
        if (ceiling == nullptr) continue;
        const std::vector<double> ratios = CeilingRatios(r, *ceiling);
        routine.ceilingMultiples.insert(routine.ceilingMultiples.end(), ratios.begin(),
                                        ratios.end());
      }
    }
  }
  AddProcessMedians(record, true, run);
  return run;
}

SavedRun SavedRunOf(const RunRecord& record) {
  SavedRun run = {build_facts::kVersion,
                  build_facts::kCommit,
                  build_facts::kCompiler,
                  build_facts::kCounterFlags,
                  record.sampleSize,
                  record.sampleFacts,
                  {},
                  1,
                  record.cpuLine,
                  record.tscTicksPerSecond};
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  for (const RoutineRecord* r : record.Routines()) {
    if (r->cyclesPerCall.empty()) continue;
    SavedRoutine routine{r->routine,
                         r->loadCeiling,
                         std::vector<double>(r->cyclesPerCall.begin(), r->cyclesPerCall.end()),
                         {},
                         {},
                         {},
                         r->contestant};
    if (ceiling != nullptr) routine.ceilingMultiples = CeilingRatios(*r, *ceiling);
    run.routines.push_back(routine);
  }
  AddProcessMedians(record, false, run);
  return run;
}

std::string SampleMismatch(const SavedRun& saved, uint64_t size, const SampleFacts* now) {
  if (size != saved.sampleSize) {
    return "it comes from another sample size (" + std::to_string(saved.sampleSize) +
           " bytes; this sample has " + std::to_string(size) + ")";
  }
  if (!saved.sample || now == nullptr) return "";
  const SampleFacts &old = *saved.sample, &facts = *now;
  if (old.fnv1a64 == facts.fnv1a64 && old.crLfPairs == facts.crLfPairs &&
      old.lfBytes == facts.lfBytes) {
    return "";
  }
  const auto describe = [](const SampleFacts& f) {
    return std::to_string(f.crLfPairs) + " CR LF pairs, " + std::to_string(f.lfBytes) +
           " LF bytes, FNV-1a 64 hash " + HashHex(f.fnv1a64);
  };
  return "it comes from another text of the same size (" + describe(old) + "; this sample has " +
         describe(facts) + ")";
}

Comparison CompareRuns(const std::string& path, const SavedRun& old, const SavedRun& now) {
  Comparison c;
  c.path = path;
  c.oldVersion = VersionText(old.version, old.commit);
  c.newVersion = VersionText(now.version, now.commit);
  c.compilerDiffers = old.compiler != now.compiler;
  c.counterFlagsDiffer = old.counterFlags != now.counterFlags;
  c.sampleHashChecked = old.sample.has_value();
  c.oldCompiler = old.compiler;
  c.oldCounterFlags = old.counterFlags;
  c.newCompiler = now.compiler;
  c.newCounterFlags = now.counterFlags;
  c.oldProcesses = old.processes;
  c.newProcesses = now.processes;
  c.processLevel = old.processes >= kVerdictProcesses && now.processes >= kVerdictProcesses;
  for (const SavedRoutine& n : now.routines) {
    const auto o = std::find_if(old.routines.begin(), old.routines.end(),
                                [&](const SavedRoutine& r) { return r.name == n.name; });
    if (o == old.routines.end()) continue;
    const bool multiples =
        !n.loadCeiling &&
        (c.processLevel ? !n.processMultiples.empty() && !o->processMultiples.empty()
                        : !n.ceilingMultiples.empty() && !o->ceilingMultiples.empty());
    const auto figures = [&](const SavedRoutine& r) {
      if (c.processLevel) return AboveZero(multiples ? r.processMultiples : r.processCycles);
      return AboveZero(multiples ? r.ceilingMultiples : r.cyclesPerCall);
    };
    const std::vector<double> before = figures(*o), after = figures(n);
    if (before.empty() || after.empty()) continue;
    // Between processes each side is its geometric mean, so that the change is their ratio.
    ComparisonRow row{
        n.name,
        multiples,
        c.processLevel ? GeometricMean(before) : Median(before),
        c.processLevel ? GeometricMean(after) : Median(after),
        c.processLevel ? BetweenProcessShift(before, after) : HodgesLehmannShift(before, after),
        Verdict::kNoVerdict};
    if (!c.processLevel && std::min(before.size(), after.size()) < kShiftMinRounds) {
      row.shift.reset();
    }
    if (!multiples) {  // kilocycles, as printed
      row.oldMedian /= kTicksPerKilocycle;
      row.newMedian /= kTicksPerKilocycle;
    }
    // Within one process a side's rounds do not show how far processes differ, so only figures
    // between processes carry a verdict; without an interval nothing can be told at all.
    if (c.processLevel) {
      row.verdict = CompareVerdict(row.shift);
    } else {
      row.verdict = row.shift ? Verdict::kNoVerdict : Verdict::kUnknown;
    }
    c.rows.push_back(row);
  }
  return c;
}

Comparison CompareAgainst(const std::string& path, const RunRecord& record) {
  Comparison c = CompareRuns(path, SavedRunOf(record), SavedRunOfOtherBuild(record));
  c.against = true;
  c.sampleHashChecked = true;  // both builds timed the same sample, in this run
  return c;
}
