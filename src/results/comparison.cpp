// The comparison of two runs, routine by routine: the change of each and its 95% interval.
#include "results/comparison.h"

#include <algorithm>

#include "build_facts.h"
#include "results/figures.h"

namespace {

// "1.1.0 (abc1234)", or the version alone outside a git checkout.
std::string VersionText(const std::string& version, const std::string& commit) {
  return commit.empty() ? version : version + " (" + commit + ")";
}

}  // namespace

SavedRun SavedRunOf(const RunRecord& record) {
  SavedRun run = {build_facts::kVersion,      build_facts::kCommit, build_facts::kCompiler,
                  build_facts::kCounterFlags, record.sampleSize,    {}};
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  for (const RoutineRecord* r : record.Routines()) {
    if (r->cyclesPerCall.empty()) continue;
    SavedRoutine routine{r->routine,
                         r->loadCeiling,
                         std::vector<double>(r->cyclesPerCall.begin(), r->cyclesPerCall.end()),
                         {}};
    if (ceiling != nullptr) routine.ceilingMultiples = CeilingRatios(*r, *ceiling);
    run.routines.push_back(routine);
  }
  return run;
}

Comparison CompareRuns(const std::string& path, const SavedRun& old, const SavedRun& now) {
  Comparison c;
  c.path = path;
  c.oldVersion = VersionText(old.version, old.commit);
  c.newVersion = VersionText(now.version, now.commit);
  c.compilerDiffers = old.compiler != now.compiler;
  c.counterFlagsDiffer = old.counterFlags != now.counterFlags;
  c.oldCompiler = old.compiler;
  c.oldCounterFlags = old.counterFlags;
  for (const SavedRoutine& n : now.routines) {
    const auto o = std::find_if(old.routines.begin(), old.routines.end(),
                                [&](const SavedRoutine& r) { return r.name == n.name; });
    if (o == old.routines.end()) continue;
    const bool multiples =
        !n.loadCeiling && !n.ceilingMultiples.empty() && !o->ceilingMultiples.empty();
    std::vector<double> before = multiples ? o->ceilingMultiples : o->cyclesPerCall;
    std::vector<double> after = multiples ? n.ceilingMultiples : n.cyclesPerCall;
    // A ratio needs figures above zero: a round lost in noise (a negative cost) is left out.
    const auto nonPositive = [](double v) { return !(v > 0); };
    before.erase(std::remove_if(before.begin(), before.end(), nonPositive), before.end());
    after.erase(std::remove_if(after.begin(), after.end(), nonPositive), after.end());
    if (before.empty() || after.empty()) continue;
    ComparisonRow row{n.name,
                      multiples,
                      Median(before),
                      Median(after),
                      HodgesLehmannShift(before, after),
                      Verdict::kNoChange};
    if (!multiples) {  // kilocycles, as printed
      row.oldMedian /= kTicksPerKilocycle;
      row.newMedian /= kTicksPerKilocycle;
    }
    row.verdict = CompareVerdict(row.shift);
    c.rows.push_back(row);
  }
  return c;
}
