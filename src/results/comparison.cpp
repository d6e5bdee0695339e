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

std::string HashHex(uint64_t hash) {
  char text[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = "0123456789abcdef"[hash & 15];
  return std::string(text, 16);
}

SavedRun SavedRunOf(const RunRecord& record) {
  SavedRun run = {build_facts::kVersion,
                  build_facts::kCommit,
                  build_facts::kCompiler,
                  build_facts::kCounterFlags,
                  record.sampleSize,
                  record.sampleFacts,
                  {}};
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
