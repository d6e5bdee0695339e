// The JSON document of a run, built with nlohmann/json: the writer of --json, with each process's
// own record under "processes" and the sweep (export/sweep_json.h) under "sweep". Counts and
// cycles are written as the integers that were measured; the derived figures (cycles per byte,
// multiples of the load ceiling, intervals, err%) as unrounded numbers, so that the printed report
// is their rounding. record/saved_run_reader.h reads it back.
#include "export/json_writer.h"

#include <nlohmann/json.hpp>
#include <span>

#include "build_facts.h"
#include "export/sweep_json.h"
#include "export/utf8_text.h"
#include "results/cache_edge.h"
#include "results/figures.h"
#include "results/summary.h"

namespace {

using json = nlohmann::ordered_json;  // keys in the order written, for a reader

// The value, or null when there is none.
template <typename T>
json OrNull(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// The build's facts, as --version prints them and a comparison checks them.
json Build() {
  return {{"version", build_facts::kVersion},     {"commit", build_facts::kCommit},
          {"compiler", build_facts::kCompiler},   {"counterFlags", build_facts::kCounterFlags},
          {"buildType", build_facts::kBuildType}, {"target", build_facts::kTarget}};
}

// A routine's placement as every record writes it: {"index", "addressMod4096"}, or null for a run
// that kept the designed placement.
json PlacementJson(const std::optional<PlacementRecord>& placement) {
  if (!placement) return nullptr;
  return {{"index", placement->index}, {"addressMod4096", placement->addressMod4096}};
}

// The sample: its path, its size or why it could not be used, and what tells it from another
// text of its size.
json Sample(const RunRecord& record) {
  const std::optional<SampleFacts>& facts = record.sampleFacts;
  const bool used = record.sampleError.empty();
  return {{"path", ValidUtf8(record.samplePath)},
          {"builtin", record.builtinSample},
          {"size", used ? json(record.sampleSize) : json(nullptr)},
          {"cutTo", record.cutTo != 0 ? json(record.cutTo) : json(nullptr)},
          {"error", used ? json(nullptr) : json(ValidUtf8(record.sampleError))},
          {"fnv1a64", facts ? json(HashHex(facts->fnv1a64)) : json(nullptr)},
          {"crLfPairs", facts ? json(facts->crLfPairs) : json(nullptr)},
          {"lfBytes", facts ? json(facts->lfBytes) : json(nullptr)},
          {"note", record.sampleNote.empty() ? json(nullptr) : json(record.sampleNote)},
          {"addressMod4096", OrNull(record.sampleAddressMod4096)}};
}

// The core clock's calibrations around the timed section, and how far all of them spread.
json Calibrations(const RunRecord& record) {
  const std::optional<CalibrationSummary> clock = SummariseCalibrations(record);
  return {{"before", OrNull(record.calibrationBefore)},
          {"after", OrNull(record.calibrationAfter)},
          {"count", clock ? json(clock->count) : json(0)},
          {"lowest", clock ? json(clock->lowest) : json(nullptr)},
          {"highest", clock ? json(clock->highest) : json(nullptr)},
          {"disagree", clock ? json(clock->disagree) : json(false)}};
}

// The pinning of a run or of one of its processes.
json Pinning(const PinningRecord& pinning) {
  return {{"pinned", pinning.pinned},
          {"processor", pinning.processor >= 0 ? json(pinning.processor) : json(nullptr)},
          {"refusal", pinning.refusal.empty() ? json(nullptr) : json(pinning.refusal)}};
}

// min, median, max and spread of the kilocycles; null when nothing was timed.
json Statistics(const std::vector<int32_t>& kilocycles) {
  if (kilocycles.empty()) return nullptr;
  const RepeatStatistics s = Summarise(std::span<const int32_t>(kilocycles));
  return {
      {"min", s.minimum}, {"median", s.median}, {"max", s.maximum}, {"spread", OrNull(s.spread)}};
}

// A median with its interval, or null.
json Interval(const std::optional<MedianInterval>& interval) {
  if (!interval) return nullptr;
  return {{"median", interval->median}, {"low", interval->low}, {"high", interval->high}};
}

// The spans of one learning curve, in ticks; null where the measurement had too few calls.
json Learning(const std::vector<LearningCurve>& curves) {
  json out = json::array();
  for (const LearningCurve& c : curves) {
    out.push_back({{"first", OrNull(c.first)},
                   {"calls2to10", OrNull(c.calls2to10)},
                   {"calls10to50", OrNull(c.calls10to50)},
                   {"calls500to1000", OrNull(c.calls500to1000)},
                   {"last1000", OrNull(c.last1000)}});
  }
  return out;
}

// The figures every routine object has, derived from its record (the learned measurements, or
// the unseen ones of UnseenRun): the same keys in both places.
void FigureKeys(json& out, const RoutineRecord& r, const RunRecord& record) {
  const RoutineFigures f = DeriveFigures(record, r);
  out["medianCyclesPerCall"] = Interval(f.cyclesPerCall);
  out["errPercent"] = OrNull(f.errPercent);
  out["unstable"] = f.unstable;
  out["cyclesPerByte"] = OrNull(f.cyclesPerByte);
  out["coreCyclesPerByte"] = OrNull(f.coreCyclesPerByte);
  out["medianTicksPerCall"] = OrNull(f.medianTicksPerCall);
  out["nanosecondsPerCall"] = OrNull(f.nanosecondsPerCall);
  out["gigabytesPerSecond"] = OrNull(f.gigabytesPerSecond);
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  out["loadCeilingMultiples"] =
      ceiling != nullptr ? CeilingRatios(r, *ceiling) : std::vector<double>();
  out["loadCeilingMultiple"] = OrNull(f.ceilingMultiple);
  out["loadCeilingInterval"] = Interval(f.ceilingInterval);
  out["computeCeilingMultiple"] = OrNull(f.computeMultiple);
  out["bound"] = f.bound != nullptr ? json(f.bound) : json(nullptr);
  out["boundMultiple"] = OrNull(f.boundMultiple);
  out["boundInterval"] = Interval(f.boundInterval);
}

// The unseen measurements of a routine, with the figures derived from them as the routine's own
// are (unseen: the routine as UnseenRun has it, of the run unseenRun); null without --unseen.
json Unseen(const UnseenRecord& u, const RoutineRecord& unseen, const RunRecord& unseenRun) {
  if (u.cyclesPerCall.empty()) return nullptr;
  json out = {{"count", u.count},
              {"wrongCounts", u.wrongCounts},
              {"kilocycles", u.kilocycles},
              {"cyclesPerCall", u.cyclesPerCall},
              {"migrated", u.migrated},
              {"kilocycleStatistics", Statistics(u.kilocycles)},
              {"learning", Learning(u.learning)}};
  FigureKeys(out, unseen, unseenRun);
  return out;
}

// A cache level as the sweep's caches array has it.
json Cache(const CacheRecord& c) {
  return {{"level", c.level},
          {"type", c.type},
          {"bytes", c.bytes},
          {"lineBytes", c.lineBytes},
          {"sharedBy", c.sharedBy}};
}

// One routine object of the contestants or peers array; unseen is the same routine in unseenRun,
// the run as its unseen measurements saw it.
json Routine(const RoutineRecord& r, const RunRecord& record, const RoutineRecord& unseen,
             const RunRecord& unseenRun) {
  json out = {{"name", r.routine}, {"label", r.label}};
  if (r.contestant) out["codeSize"] = r.codeSize;
  out["loadCeiling"] = r.loadCeiling;
  out["computeCeiling"] = r.computeCeiling;
  out["correctness"] = {{"textA", OrNull(r.textA)}, {"textB", OrNull(r.textB)}};
  out["unit"] = r.unit;
  const bool timed = !r.cyclesPerCall.empty();
  out["skipped"] = r.skipped.empty() ? json(nullptr) : json(r.skipped);
  out["count"] = timed ? json(r.count) : json(nullptr);
  out["bytes"] = timed ? json(record.sampleSize) : json(nullptr);
  out["callsPerMeasurement"] = timed ? json(r.callsPerMeasurement) : json(nullptr);
  out["otherCalls"] = r.otherCalls != 0 ? json(r.otherCalls) : json(nullptr);
  out["kilocycles"] = r.kilocycles;
  out["cyclesPerCall"] = r.cyclesPerCall;
  out["migrated"] = r.migrated;
  out["kilocycleStatistics"] = Statistics(r.kilocycles);
  FigureKeys(out, r, record);
  out["learning"] = Learning(r.learning);
  out["unseen"] = Unseen(r.unseen, unseen, unseenRun);
  out["processes"] = DeriveFigures(record, r).processes;
  out["betweenProcessErrPercent"] = OrNull(DeriveFigures(record, r).betweenPercent);
  out["placement"] = PlacementJson(r.placement);
  return out;
}

// The rounds array; every routine in a round's order has a figure for that round.
json Rounds(const RunRecord& record) {
  json rounds = json::array();
  for (size_t i = 0; i < record.rounds.size(); ++i) {
    const RoundRecord& round = record.rounds[i];
    json order = json::array(), cycles = json::object(), migrated = json::array();
    for (const uint32_t k : round.order) {
      const RoutineRecord& r = record.Routine(k);
      order.push_back(r.routine);
      cycles[r.routine] = r.cyclesPerCall.at(i);
      if (r.migrated.at(i)) migrated.push_back(r.routine);
    }
    rounds.push_back({{"order", order},
                      {"coreClockPerTsc", OrNull(round.coreClockPerTsc)},
                      {"cyclesPerCall", cycles},
                      {"migrated", migrated}});
  }
  return rounds;
}

// A ratio of the summary: the routine, its median ratio over the fastest, and the interval.
json SummaryRatioJson(const SummaryRatio& r) {
  return {{"name", r.routine},
          {"ratio", r.median},
          {"low", r.interval ? json(r.interval->low) : json(nullptr)},
          {"high", r.interval ? json(r.interval->high) : json(nullptr)}};
}

// A summary's figures and ratios.
json SummaryFigures(const RunSummary& summary) {
  json contestants = json::array(), peers = json::array();
  for (const SummaryRatio& r : summary.contestants) contestants.push_back(SummaryRatioJson(r));
  for (const SummaryRatio& r : summary.peers) peers.push_back(SummaryRatioJson(r));
  return {{"fastest", summary.fastest},
          {"medianTicksPerCall", summary.medianTicksPerCall},
          {"nanosecondsPerCall", OrNull(summary.nanosecondsPerCall)},
          {"gigabytesPerSecond", OrNull(summary.gigabytesPerSecond)},
          {"loadCeilingMultiple", OrNull(summary.ceilingMultiple)},
          {"loadCeilingInterval", Interval(summary.ceilingInterval)},
          {"bound", summary.bound.empty() ? json(nullptr) : json(summary.bound)},
          {"contestants", contestants},
          {"peers", peers}};
}

// The summary object, with every line of the console's summary and, with --unseen, "unseen": the
// same figures on a text counted once; null for a run without rounds.
json SummaryJson(const RunRecord& record, const RunRecord& unseenRun) {
  const std::optional<RunSummary> summary = SummariseRun(record);
  if (!summary) return nullptr;
  json out = SummaryFigures(*summary);
  out["lines"] = RunSummaryLines(record);
  const std::optional<RunSummary> unseen =
      HasUnseen(record) ? SummariseRun(unseenRun) : std::nullopt;
  out["unseen"] = unseen ? SummaryFigures(*unseen) : json(nullptr);
  return out;
}

const char* BasisName(ComparisonBasis basis) {
  switch (basis) {
    case ComparisonBasis::kProcesses:
      return "processes";
    case ComparisonBasis::kInvocations:
      return "invocations";
    case ComparisonBasis::kPairs:
      return "pairs";
    case ComparisonBasis::kRounds:
      break;
  }
  return "rounds";
}

// The comparison object of --compare and --against.
json ComparisonJson(const Comparison& c) {
  json rows = json::array();
  for (const ComparisonRow& row : c.rows) {
    rows.push_back({{"name", row.name},
                    {"figure", row.multiples ? "loadCeilingMultiple" : "kilocycles"},
                    {"control", row.control},
                    {"base", row.base},
                    {"changed", row.changed},
                    {"changePercent", row.shift ? json(row.shift->percent) : json(nullptr)},
                    {"low", row.shift ? json(row.shift->low) : json(nullptr)},
                    {"high", row.shift ? json(row.shift->high) : json(nullptr)},
                    {"verdict", VerdictWord(row.verdict)},
                    {"moreToDecide", OrNull(row.moreToDecide)},
                    {"sentence", RowSentence(c, row)}});
  }
  return {{"file", c.path},
          {"against", c.against},
          {"basis", BasisName(c.basis)},
          {"base", c.baseName},
          {"changed", c.changedName},
          {"baseProcesses", c.baseProcesses},
          {"changedProcesses", c.changedProcesses},
          {"baseVersion", c.baseVersion},
          {"changedVersion", c.changedVersion},
          {"thresholdPercent", c.thresholdPercent},
          {"controls", c.controls},
          {"machineChangePercent", OrNull(c.machinePercent)},
          {"compilerDiffers", c.compilerDiffers},
          {"counterFlagsDiffer", c.counterFlagsDiffer},
          {"sampleHashChecked", c.sampleHashChecked},
          {"sampleBytes", c.sampleBytes},
          {"cutTo", c.cutTo != 0 ? json(c.cutTo) : json(nullptr)},
          {"cacheEdgeNote", c.cacheEdgeNote.empty() ? json(nullptr) : json(c.cacheEdgeNote)},
          {"rows", rows},
          {"unseen", c.unseen ? ComparisonJson(*c.unseen) : json(nullptr)},
          {"cannotCompare", c.cannotCompare.empty() ? json(nullptr) : json(c.cannotCompare)}};
}

// A process's measurements of one routine, its multiples of that process's ceiling, and the
// medians they give: the routine's learned ones, or as its unseen ones saw it (UnseenRun).
json ProcessMeasurements(const RoutineRecord& r, const RoutineRecord* ceiling) {
  const std::vector<double> multiples =
      ceiling != nullptr ? CeilingRatios(r, *ceiling) : std::vector<double>();
  const std::vector<double> cycles(r.cyclesPerCall.begin(), r.cyclesPerCall.end());
  return {
      {"cyclesPerCall", r.cyclesPerCall},
      {"kilocycles", r.kilocycles},
      {"migrated", r.migrated},
      {"loadCeilingMultiples", multiples},
      {"medianCyclesPerCall", cycles.empty() ? json(nullptr) : json(Median(cycles))},
      {"medianLoadCeilingMultiple", multiples.empty() ? json(nullptr) : json(Median(multiples))},
      {"errPercent", OrNull(cycles.size() >= 2 ? ErrPercent(cycles) : std::nullopt)}};
}

// One routine of a process (unseen: the same routine of the process as UnseenRun has it, with
// unseenCeiling its ceiling): its measurements and, with --unseen, its unseen ones.
json ProcessRoutine(const RoutineRecord& r, const RoutineRecord* ceiling,
                    const RoutineRecord& unseen, const RoutineRecord* unseenCeiling) {
  json out = {{"name", r.routine}};
  out.update(ProcessMeasurements(r, ceiling));
  out["unseen"] =
      unseen.cyclesPerCall.empty() ? json(nullptr) : ProcessMeasurements(unseen, unseenCeiling);
  out["placement"] = PlacementJson(r.placement);
  return out;
}

// The process's timed load ceiling, or null.
const RoutineRecord* ProcessCeiling(const std::vector<RoutineRecord>& routines) {
  for (const RoutineRecord& r : routines) {
    if (r.loadCeiling && !r.cyclesPerCall.empty()) return &r;
  }
  return nullptr;
}

// One process: its number, build and failure, and for a kept one its own record.
json Process(const ProcessRecord& p) {
  json out = {{"process", p.number},
              {"build", p.otherBuild ? "other" : "this"},
              {"failure", p.Kept() ? json(nullptr) : json(p.failure)}};
  if (!p.Kept()) return out;
  out["version"] = p.version;
  out["commit"] = p.commit;
  out["sampleSize"] = p.sampleSize;
  out["pinning"] = Pinning(p.pinning);
  out["coreClockPerTsc"] = OrNull(p.coreClockPerTsc);
  out["sampleAddressMod4096"] = OrNull(p.sampleAddressMod4096);
  out["calibrations"] = {{"before", OrNull(p.calibrationBefore)},
                         {"after", OrNull(p.calibrationAfter)}};
  json rounds = json::array();
  for (const RoundRecord& round : p.rounds) {
    json order = json::array();
    for (const uint32_t k : round.order) order.push_back(p.routines.at(k).routine);
    rounds.push_back({{"order", order}, {"coreClockPerTsc", OrNull(round.coreClockPerTsc)}});
  }
  out["rounds"] = rounds;
  ProcessRecord unseen = p;
  for (RoutineRecord& r : unseen.routines) r = UnseenRoutine(r);
  json routines = json::array();
  for (size_t i = 0; i < p.routines.size(); ++i) {
    if (p.routines[i].cyclesPerCall.empty()) continue;
    routines.push_back(ProcessRoutine(p.routines[i], ProcessCeiling(p.routines), unseen.routines[i],
                                      ProcessCeiling(unseen.routines)));
  }
  out["routines"] = routines;
  return out;
}

// The "processes" array: one object per process started, in the order they ran; empty for a run
// measured in its own process.
json Processes(const RunRecord& record) {
  json processes = json::array();
  for (const ProcessRecord& p : record.processes) processes.push_back(Process(p));
  return processes;
}

// At a cache edge, the processes on the sample cut inside the level below, with the --size they
// were given; null when the run measured none.
json InLevel(const RunRecord& record) {
  if (record.inLevelCutTo == 0) return nullptr;
  json processes = json::array();
  for (const ProcessRecord& p : record.inLevelProcesses) processes.push_back(Process(p));
  return {{"cutTo", record.inLevelCutTo}, {"processes", processes}};
}

}  // namespace

std::string RunRecordJson(const RunRecord& record, const Comparison* comparison,
                          const Comparison* inLevel) {
  const RunRecord unseen = HasUnseen(record) ? UnseenRun(record) : record;
  json contestants = json::array(), peers = json::array();
  for (size_t i = 0; i < record.contestants.size(); ++i)
    contestants.push_back(Routine(record.contestants[i], record, unseen.contestants[i], unseen));
  for (size_t i = 0; i < record.peers.size(); ++i)
    peers.push_back(Routine(record.peers[i], record, unseen.peers[i], unseen));
  json caches = json::array();
  for (const CacheRecord& c : record.caches) caches.push_back(Cache(c));
  const std::optional<CacheRecord> edge = CacheEdge(record.sampleSize, record.caches);
  json pinning = Pinning(record.pinning);
  pinning["migrations"] = Migrations(record);
  json document = {
      {"schema", "linebench-run-2"},
      {"build", Build()},
      {"processor",
       {{"line", ValidUtf8(record.cpuLine)},
        {"sseLevel", record.sseLevel},
        {"hypervisorBit", record.hypervisorBit}}},
      {"sample", Sample(record)},
      {"callsPerMeasurement", record.callsPerMeasurement},
      {"repeat", record.repeat},
      {"pinning", pinning},
      {"coreClockPerTsc", OrNull(record.coreClockPerTsc)},
      {"tscTicksPerSecond", OrNull(record.tscTicksPerSecond)},
      {"calibrations", Calibrations(record)},
      {"caches", caches},
      {"cacheEdge", edge ? Cache(*edge) : json(nullptr)},
      {"unseenTexts", record.unseenTexts.empty() ? json(nullptr) : json(record.unseenTexts)},
      {"rounds", Rounds(record)},
      {"contestants", contestants},
      {"peers", peers},
      {"summary", SummaryJson(record, unseen)},
      {"comparison", comparison != nullptr ? ComparisonJson(*comparison) : json(nullptr)},
      {"inLevelComparison", inLevel != nullptr ? ComparisonJson(*inLevel) : json(nullptr)},
      {"processes", Processes(record)},
      {"inLevel", InLevel(record)},
  };
  if (record.sweep) document["sweep"] = SweepJson(record);
  // The texts from outside (brand text, path, reason) went through ValidUtf8, as the chart's do;
  // the rest is the program's own ASCII. Should a stray byte still come, it becomes U+FFFD rather
  // than an exception.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
