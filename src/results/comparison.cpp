// The comparison of two runs, routine by routine: the change of each and its 95% interval.
#include "results/comparison.h"

#include <algorithm>
#include <cmath>

#include "build_facts.h"
#include "results/cache_edge.h"
#include "results/figures.h"
#include "stats/between_processes.h"
#include "stats/paired_rounds.h"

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

// A peer no build's change touches: neither a contestant nor a ceiling (the load ceiling is the
// multiples' own measure, a compute ceiling repeats a contestant's body).
bool IsControl(const RoutineRecord& r) {
  return !r.contestant && !r.loadCeiling && !r.computeCeiling;
}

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
          run.routines.push_back(
              {r.routine, r.loadCeiling, IsControl(r), {}, {}, {}, {}, r.contestant});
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
                  record.cutTo,
                  record.sampleFacts,
                  {},
                  1,
                  record.cpuLine,
                  record.tscTicksPerSecond,
                  {},
                  {}};
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  for (const RoutineRecord* r : record.Routines()) {
    if (r->cyclesPerCall.empty()) continue;
    SavedRoutine routine{r->routine,
                         r->loadCeiling,
                         IsControl(*r),
                         std::vector<double>(r->cyclesPerCall.begin(), r->cyclesPerCall.end()),
                         {},
                         {},
                         {},
                         r->contestant};
    if (ceiling != nullptr) routine.ceilingMultiples = CeilingRatios(*r, *ceiling);
    run.routines.push_back(routine);
  }
  AddProcessMedians(record, false, run);
  // UnseenRun has no unseen measurements left: this goes one level deep.
  if (HasUnseen(record)) run.unseen = SavedRunOf(UnseenRun(record)).routines;
  return run;
}

std::string SampleMismatch(const SavedRun& saved, uint64_t size, const SampleFacts* now) {
  if (size != saved.sampleSize) {
    // A cut names its --size, so that the saved run says how to time the same bytes again.
    const std::string cut =
        saved.cutTo != 0 ? ", cut to whole lines with --size " + std::to_string(saved.cutTo) : "";
    return "it comes from another sample size (" + std::to_string(saved.sampleSize) + " bytes" +
           cut + "; this sample has " + std::to_string(size) + ")";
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

namespace {

// The facts of the two sides: versions, compilers, flags, process counts.
Comparison ComparisonOf(const std::string& path, const SavedRun& old, const SavedRun& now) {
  Comparison c;
  c.path = path;
  c.baseName = path;
  c.changedName = "this build";
  c.baseVersion = VersionText(old.version, old.commit);
  c.changedVersion = VersionText(now.version, now.commit);
  c.compilerDiffers = old.compiler != now.compiler;
  c.counterFlagsDiffer = old.counterFlags != now.counterFlags;
  c.sampleHashChecked = old.sample.has_value();
  c.baseCompiler = old.compiler;
  c.baseCounterFlags = old.counterFlags;
  c.changedCompiler = now.compiler;
  c.changedCounterFlags = now.counterFlags;
  c.baseProcesses = old.processes;
  c.changedProcesses = now.processes;
  const bool processLevel =
      old.processes >= kVerdictProcesses && now.processes >= kVerdictProcesses;
  c.basis = processLevel ? ComparisonBasis::kInvocations : ComparisonBasis::kRounds;
  return c;
}

// One routine's row, or none when a side has no figure above zero.
std::optional<ComparisonRow> RowOf(const Comparison& c, const SavedRoutine& o,
                                   const SavedRoutine& n) {
  const bool processLevel = c.basis != ComparisonBasis::kRounds;
  const bool multiples =
      !n.loadCeiling && (processLevel ? !n.processMultiples.empty() && !o.processMultiples.empty()
                                      : !n.ceilingMultiples.empty() && !o.ceilingMultiples.empty());
  const auto figures = [&](const SavedRoutine& r) {
    if (processLevel) return AboveZero(multiples ? r.processMultiples : r.processCycles);
    return AboveZero(multiples ? r.ceilingMultiples : r.cyclesPerCall);
  };
  const std::vector<double> before = figures(o), after = figures(n);
  if (before.empty() || after.empty()) return std::nullopt;
  ComparisonRow row{
      n.name,
      multiples,
      n.control && o.control,
      Median(before),
      Median(after),
      processLevel ? BetweenProcessShift(before, after) : HodgesLehmannShift(before, after),
      Verdict::kCantTell,
      std::nullopt};
  if (!processLevel && std::min(before.size(), after.size()) < kShiftMinRounds) {
    row.shift.reset();
  }
  if (!multiples) {  // kilocycles, as printed
    row.base /= kTicksPerKilocycle;
    row.changed /= kTicksPerKilocycle;
  }
  return row;
}

double LogOf(double percent) {
  return std::log1p(percent / 100);
}

double PercentOf(double logRatio) {
  return std::expm1(logRatio) * 100;
}

struct Spread {
  double mean, deviation;  // of the controls' log changes; the deviation with n - 1
  size_t count;
};

// The controls' log changes, leaving out the row at index `skip`.
Spread ControlSpread(const std::vector<ComparisonRow>& rows, size_t skip) {
  std::vector<double> changes;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i != skip && rows[i].control && rows[i].multiples && rows[i].shift)
      changes.push_back(LogOf(rows[i].shift->percent));
  }
  if (changes.size() < 2) return {0, 0, changes.size()};
  double sum = 0, squares = 0;
  for (const double d : changes) sum += d;
  const double mean = sum / static_cast<double>(changes.size());
  for (const double d : changes) squares += (d - mean) * (d - mean);
  return {mean, std::sqrt(squares / static_cast<double>(changes.size() - 1)), changes.size()};
}

// Across invocations: each change on multiples read against the controls' movement. A routine
// whose code did not change moves with the machine as the controls do, by their mean give or take
// their spread: its change is taken over the controls' geometric-mean change (each control's
// over the others'), and its interval widened, in quadrature, by a 95% prediction interval of one
// more control's change, t(n-1) s sqrt(1 + 1/n). The spread holds each control's own sampling
// noise too, so the interval errs wide. Figures in kilocycles (the load ceiling, a run without
// it) have no controls on their own scale: they stay can't tell.
void ReadAgainstControls(Comparison& c) {
  const Spread all = ControlSpread(c.rows, c.rows.size());
  c.controls = all.count;
  if (all.count < kMinControls) return;
  c.machinePercent = PercentOf(all.mean);
  for (size_t i = 0; i < c.rows.size(); ++i) {
    ComparisonRow& row = c.rows[i];
    const Spread s = ControlSpread(c.rows, i);
    if (!row.multiples || !row.shift || s.count < kMinControls) continue;
    const double change = LogOf(row.shift->percent) - s.mean;
    const double own = (LogOf(row.shift->high) - LogOf(row.shift->low)) / 2;
    const double n = static_cast<double>(s.count);
    const double machine = StudentT975(n - 1) * s.deviation * std::sqrt(1 + 1 / n);
    const double half = std::sqrt(own * own + machine * machine);
    row.shift =
        ShiftEstimate{PercentOf(change), PercentOf(change - half), PercentOf(change + half)};
    row.verdict = DecideVerdict(row.shift, c.thresholdPercent);
  }
}

}  // namespace

Comparison CompareRuns(const std::string& path, const SavedRun& old, const SavedRun& now) {
  Comparison c = ComparisonOf(path, old, now);
  for (const SavedRoutine& n : now.routines) {
    const auto o = std::find_if(old.routines.begin(), old.routines.end(),
                                [&](const SavedRoutine& r) { return r.name == n.name; });
    if (o == old.routines.end()) continue;
    if (const std::optional<ComparisonRow> row = RowOf(c, *o, n)) c.rows.push_back(*row);
  }
  // Rounds of one process do not show how far processes differ: no verdict from them.
  if (c.basis == ComparisonBasis::kInvocations) ReadAgainstControls(c);
  return c;
}

Comparison CompareAgainst(const std::string& path, const RunRecord& record) {
  const SavedRun base = SavedRunOf(record), changed = SavedRunOfOtherBuild(record);
  Comparison c = ComparisonOf(path, base, changed);
  for (const SavedRoutine& n : changed.routines) {
    const auto o = std::find_if(base.routines.begin(), base.routines.end(),
                                [&](const SavedRoutine& r) { return r.name == n.name; });
    if (o == base.routines.end()) continue;
    if (const std::optional<ComparisonRow> row = RowOf(c, *o, n)) c.rows.push_back(*row);
  }
  c.baseName = "this build";
  c.changedName = path;
  c.sampleHashChecked = true;  // both builds timed the same sample, in this run
  c.against = true;
  if (c.basis == ComparisonBasis::kRounds) return c;
  // Processes of the two builds alternated seconds apart share the machine's state.
  c.basis = ComparisonBasis::kProcesses;
  const unsigned units = std::min(c.baseProcesses, c.changedProcesses);
  for (ComparisonRow& row : c.rows) {
    DecideRow(row, units, c.thresholdPercent);
    ChangedFromBase(row);
  }
  return c;
}

namespace {

// The record's processes of the cut size as a record of their own: this build's kept ones merged
// into its routines and rounds, so that the comparisons read it as they read the whole sample's.
RunRecord InLevelRecord(const RunRecord& record) {
  RunRecord cut = record;
  cut.processes = record.inLevelProcesses;
  cut.inLevelProcesses.clear();
  cut.cutTo = record.inLevelCutTo;
  cut.sampleFacts.reset();
  cut.sampleSize = 0;
  for (std::vector<RoutineRecord>* routines : {&cut.contestants, &cut.peers}) {
    for (RoutineRecord& r : *routines) {
      r.cyclesPerCall.clear();
      r.kilocycles.clear();
      r.migrated.clear();
    }
  }
  for (const ProcessRecord& p : cut.processes) {
    if (!p.Kept() || p.otherBuild) continue;
    cut.sampleSize = p.sampleSize;
    for (size_t i = 0; i < p.routines.size() && i < cut.Routines().size(); ++i) {
      RoutineRecord& to = cut.Routine(static_cast<uint32_t>(i));
      to.cyclesPerCall.insert(to.cyclesPerCall.end(), p.routines[i].cyclesPerCall.begin(),
                              p.routines[i].cyclesPerCall.end());
    }
  }
  return cut;
}

// The whole sample's note at a cache edge, naming the size compared first.
std::string EdgeNote(const RunRecord& record, const Comparison& inLevel) {
  const std::optional<CacheRecord> edge = CacheEdge(record.sampleSize, record.caches);
  if (!edge) return "";
  if (!inLevel.cannotCompare.empty()) {
    return CacheEdgeText(record.sampleSize, *edge) +
           "; the comparison inside the level below, on its first bytes cut with --size " +
           std::to_string(inLevel.cutTo) + ", cannot be made (below)";
  }
  return CacheEdgeText(record.sampleSize, *edge) + "; compared first on its first " +
         std::to_string(inLevel.sampleBytes) + " bytes (whole lines), inside the level below";
}

// A comparison of the cut size that cannot be made, and why.
Comparison Unavailable(const std::string& path, uint32_t cutTo, const std::string& why) {
  Comparison c;
  c.path = path;
  c.cutTo = cutTo;
  c.cannotCompare = why;
  return c;
}

}  // namespace

Comparisons CompareBySize(const RunRecord& record, const CompareOneSize& compare) {
  Comparison whole = compare(record, false);
  whole.sampleBytes = record.sampleSize;
  if (record.inLevelCutTo == 0) return {whole};
  const RunRecord cut = InLevelRecord(record);
  Comparison inLevel = compare(cut, true);
  inLevel.sampleBytes = cut.sampleSize;
  inLevel.cutTo = record.inLevelCutTo;
  whole.cacheEdgeNote = EdgeNote(record, inLevel);
  return {inLevel, whole};
}

Comparisons CompareAgainstBySize(const std::string& path, const RunRecord& record) {
  return CompareBySize(record, [&](const RunRecord& r, bool) { return CompareAgainst(path, r); });
}

Comparisons CompareRunsBySize(const std::string& path, const SavedRun& old, const RunRecord& now) {
  Comparison whole = CompareRuns(path, old, SavedRunOf(now));
  whole.sampleBytes = now.sampleSize;
  const std::optional<uint32_t> size = InLevelSize(now.sampleSize, now.caches);
  if (!size) return {whole};
  Comparison inLevel;
  if (now.inLevelCutTo == 0) {
    inLevel = Unavailable(path, *size,
                          "this run measured no cut size: --processes K (3 or more) measures a "
                          "sample at a cache edge cut inside the level below too");
  } else if (old.inLevel.empty()) {
    inLevel = Unavailable(path, now.inLevelCutTo,
                          "the saved run holds no figures of the cut size: save it with "
                          "--processes K --json, which measures a sample at a cache edge cut too");
  } else if (old.inLevel.front().cutTo != now.inLevelCutTo) {
    inLevel = Unavailable(path, now.inLevelCutTo,
                          "the saved run cut its sample with --size " +
                              std::to_string(old.inLevel.front().cutTo) +
                              " (another machine's cache levels)");
  } else {
    // The whole sample matched, so the same cut of it holds the same bytes.
    const RunRecord cut = InLevelRecord(now);
    const std::string mismatch = SampleMismatch(old.inLevel.front(), cut.sampleSize, nullptr);
    inLevel = mismatch.empty() ? CompareRuns(path, old.inLevel.front(), SavedRunOf(cut))
                               : Unavailable(path, now.inLevelCutTo,
                                             "the saved run's cut " + mismatch.substr(3));
    inLevel.sampleBytes = cut.sampleSize;
    inLevel.cutTo = now.inLevelCutTo;
    inLevel.sampleHashChecked = whole.sampleHashChecked;
  }
  whole.cacheEdgeNote = EdgeNote(now, inLevel);
  return {inLevel, whole};
}

void DecideRow(ComparisonRow& row, unsigned units, double thresholdPercent) {
  row.verdict = DecideVerdict(row.shift, thresholdPercent);
  row.moreToDecide.reset();
  if (row.verdict == Verdict::kCantTell && row.shift && units > 0)
    row.moreToDecide = MoreUnitsToDecide(*row.shift, units, thresholdPercent);
}

void ChangedFromBase(ComparisonRow& row) {
  if (row.shift) row.changed = row.base * (1 + row.shift->percent / 100);
}

std::string FiguresText(const Comparison& c) {
  switch (c.basis) {
    case ComparisonBasis::kPairs:
      return "Base: this build's figure, as in its row (the median of its children's medians); "
             "changed: base times the change, which the couples of rounds measure more tightly "
             "than the other build's own median";
    case ComparisonBasis::kProcesses:
      return "Base: this build's figure, as in its row (the median of its process medians); "
             "changed: base times the change, the ratio of the two builds' geometric means";
    case ComparisonBasis::kInvocations:
      return "Base and changed: each run's median of its process medians; the change is taken "
             "between their geometric means and over the controls' movement, not as their ratio";
    case ComparisonBasis::kRounds:
      break;
  }
  return "Base and changed: each side's median of its rounds; the change: the Hodges-Lehmann "
         "shift between the two sides' rounds";
}

namespace {

// "2%", "1.5%": the threshold as the sentences name it.
std::string ThresholdText(double percent) {
  return FormatFixed(percent, percent == std::floor(percent) ? 0 : 1) + "%";
}

// What would decide a change that can't be told, for the sentence's end.
std::string WhatWouldDecide(const Comparison& c, const ComparisonRow& row) {
  if (c.basis == ComparisonBasis::kRounds) {
    return "rounds of one process do not show the state a process carries: a verdict needs " +
           std::to_string(kVerdictProcesses) + " processes or more a side";
  }
  if (c.basis == ComparisonBasis::kInvocations) {
    if (!row.multiples || !c.machinePercent) {
      return "across invocations only multiples of the ceiling read against " +
             std::to_string(kMinControls) +
             " peers or more can be told (save and compare runs with --peers), or measure both "
             "builds at once with --against";
    }
    return "the machine's state between the runs leaves it open: measure both builds at once "
           "with --against";
  }
  if (!row.moreToDecide) return "no number of processes decides a change on the threshold";
  return "needs about " + std::to_string(*row.moreToDecide) + " more " +
         (c.basis == ComparisonBasis::kPairs ? "pairs" : "processes a side");
}

}  // namespace

const char* NoIntervalText(const Comparison& c) {
  return c.basis == ComparisonBasis::kPairs ? "too few pairs" : "too few rounds";
}

std::string RowSentence(const Comparison& c, const ComparisonRow& row) {
  std::string text = row.name + ": " + VerdictWord(row.verdict) + ": ";
  if (!row.shift && c.basis == ComparisonBasis::kPairs) {
    return text + "too few pairs for an interval (a verdict needs " +
           std::to_string(kPairedMinPairs) + ")";
  }
  if (!row.shift) {
    return text + "too few rounds for an interval (" + std::to_string(kShiftMinRounds) + " a side)";
  }
  text += ChangeSentence(row.name, c.changedName, c.baseName, *row.shift);
  if (row.verdict == Verdict::kNoChange)
    text += ", within the " + ThresholdText(c.thresholdPercent) + " threshold";
  if (row.verdict == Verdict::kCantTell) text += "; " + WhatWouldDecide(c, row);
  return text;
}

SavedRun UnseenView(const SavedRun& run) {
  SavedRun view = run;
  view.routines = run.unseen;
  view.unseen.clear();
  return view;
}

Comparison CompareUnseenRuns(const std::string& path, const SavedRun& old, const SavedRun& now) {
  Comparison c = CompareRuns(path, UnseenView(old), UnseenView(now));
  if (old.unseen.empty()) {
    c.cannotCompare = path +
                      " holds no figures on a text counted once: it was saved by a run without "
                      "--unseen (or by a linebench that did not write them)";
  }
  return c;
}

Comparison CompareUnseenAgainst(const std::string& path, const RunRecord& record) {
  Comparison c = CompareAgainst(path, UnseenRun(record));
  const bool otherHasUnseen =
      std::any_of(record.processes.begin(), record.processes.end(), [](const ProcessRecord& p) {
        return p.Kept() && p.otherBuild &&
               std::any_of(p.routines.begin(), p.routines.end(),
                           [](const RoutineRecord& r) { return !r.unseen.cyclesPerCall.empty(); });
      });
  if (!otherHasUnseen) {
    c.rows.clear();
    c.cannotCompare = path +
                      " wrote no figures on a text counted once: its processes were given "
                      "--unseen, but its build does not write them";
    return c;
  }
  // A build that shuffles a large sample's lines against one that counts it in its own order
  // measures two texts, not two builds: on real files they differ by 1.3 times.
  const auto other = std::find_if(
      record.processes.begin(), record.processes.end(),
      [](const ProcessRecord& p) { return p.Kept() && p.otherBuild && !p.unseenTexts.empty(); });
  if (other != record.processes.end() && !record.unseenTexts.empty() &&
      other->unseenTexts != record.unseenTexts) {
    c.rows.clear();
    c.cannotCompare = path + " made its texts counted once otherwise: " + other->unseenTexts +
                      "; this build: " + record.unseenTexts;
  }
  return c;
}
