// The JSON document of a run, built with nlohmann/json. Counts and cycles are written as the
// integers that were measured; the derived figures (cycles per byte, multiples of the load
// ceiling, intervals, err%) as unrounded numbers, so that the printed report is their rounding.
#include "export/json_output.h"

#include <nlohmann/json.hpp>
#include <span>

#include "build_facts.h"
#include "export/process_json.h"
#include "export/sweep_json.h"
#include "export/utf8_text.h"
#include "results/figures.h"

namespace {

using json = nlohmann::ordered_json;  // keys in the order written, for a reader

// The value, or null when there is none.
template <typename T>
json OrNull(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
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

// One routine object of the contestants or peers array.
json Routine(const RoutineRecord& r, const RunRecord& record) {
  json out = {{"name", r.routine}, {"label", r.label}};
  if (r.contestant) out["codeSize"] = r.codeSize;
  out["loadCeiling"] = r.loadCeiling;
  out["correctness"] = {{"textA", OrNull(r.textA)}, {"textB", OrNull(r.textB)}};
  out["unit"] = r.unit;
  const bool timed = !r.cyclesPerCall.empty();
  out["skipped"] = r.skipped.empty() ? json(nullptr) : json(r.skipped);
  out["count"] = timed ? json(r.count) : json(nullptr);
  out["bytes"] = timed ? json(record.sampleSize) : json(nullptr);
  out["callsPerMeasurement"] = timed ? json(r.callsPerMeasurement) : json(nullptr);
  out["kilocycles"] = r.kilocycles;
  out["cyclesPerCall"] = r.cyclesPerCall;
  out["migrated"] = r.migrated;
  out["kilocycleStatistics"] = Statistics(r.kilocycles);
  const RoutineFigures f = DeriveFigures(record, r);
  out["medianCyclesPerCall"] = Interval(f.cyclesPerCall);
  out["errPercent"] = OrNull(f.errPercent);
  out["unstable"] = f.unstable;
  out["cyclesPerByte"] = OrNull(f.cyclesPerByte);
  out["coreCyclesPerByte"] = OrNull(f.coreCyclesPerByte);
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  out["loadCeilingMultiples"] =
      ceiling != nullptr ? CeilingRatios(r, *ceiling) : std::vector<double>();
  out["loadCeilingMultiple"] = OrNull(f.ceilingMultiple);
  out["loadCeilingInterval"] = Interval(f.ceilingInterval);
  out["processes"] = f.processes;
  out["betweenProcessErrPercent"] = OrNull(f.betweenPercent);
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

// The comparison object of --compare.
json ComparisonJson(const Comparison& c) {
  json rows = json::array();
  for (const ComparisonRow& row : c.rows) {
    rows.push_back(
        {{"name", row.name},
         {"figure", row.multiples ? "loadCeilingMultiple" : "kilocycles"},
         {"old", row.oldMedian},
         {"new", row.newMedian},
         {"changePercent", row.shift ? json(row.shift->percent) : json(nullptr)},
         {"low", row.shift ? json(row.shift->low) : json(nullptr)},
         {"high", row.shift ? json(row.shift->high) : json(nullptr)},
         {"verdict",
          row.verdict == Verdict::kNoVerdict ? json(nullptr) : json(VerdictText(row.verdict))}});
  }
  return {{"file", c.path},
          {"against", c.against},
          {"oldProcesses", c.oldProcesses},
          {"newProcesses", c.newProcesses},
          {"processLevel", c.processLevel},
          {"oldVersion", c.oldVersion},
          {"compilerDiffers", c.compilerDiffers},
          {"counterFlagsDiffer", c.counterFlagsDiffer},
          {"rows", rows}};
}

}  // namespace

std::string RunRecordJson(const RunRecord& record, const Comparison* comparison) {
  json contestants = json::array(), peers = json::array();
  for (const RoutineRecord& r : record.contestants) contestants.push_back(Routine(r, record));
  for (const RoutineRecord& r : record.peers) peers.push_back(Routine(r, record));
  const std::optional<CalibrationSummary> clock = SummariseCalibrations(record);
  json document = {
      {"schema", "linebench-run-2"},
      {"build",
       {{"version", build_facts::kVersion},
        {"commit", build_facts::kCommit},
        {"compiler", build_facts::kCompiler},
        {"counterFlags", build_facts::kCounterFlags},
        {"buildType", build_facts::kBuildType},
        {"target", build_facts::kTarget}}},
      {"processor",
       {{"line", ValidUtf8(record.cpuLine)},
        {"sseLevel", record.sseLevel},
        {"hypervisorBit", record.hypervisorBit}}},
      {"sample",
       {{"path", ValidUtf8(record.samplePath)},
        {"builtin", record.builtinSample},
        {"size", record.sampleError.empty() ? json(record.sampleSize) : json(nullptr)},
        {"error",
         record.sampleError.empty() ? json(nullptr) : json(ValidUtf8(record.sampleError))}}},
      {"callsPerMeasurement", record.callsPerMeasurement},
      {"repeat", record.repeat},
      {"pinning",
       {{"pinned", record.pinning.pinned},
        {"processor",
         record.pinning.processor >= 0 ? json(record.pinning.processor) : json(nullptr)},
        {"refusal", record.pinning.refusal.empty() ? json(nullptr) : json(record.pinning.refusal)},
        {"migrations", Migrations(record)}}},
      {"coreClockPerTsc", OrNull(record.coreClockPerTsc)},
      {"calibrations",
       {{"before", OrNull(record.calibrationBefore)},
        {"after", OrNull(record.calibrationAfter)},
        {"count", clock ? json(clock->count) : json(0)},
        {"lowest", clock ? json(clock->lowest) : json(nullptr)},
        {"highest", clock ? json(clock->highest) : json(nullptr)},
        {"disagree", clock ? json(clock->disagree) : json(false)}}},
      {"rounds", Rounds(record)},
      {"contestants", contestants},
      {"peers", peers},
      {"comparison", comparison != nullptr ? ComparisonJson(*comparison) : json(nullptr)},
      {"processes", ProcessesJson(record)},
  };
  if (record.sweep) document["sweep"] = SweepJson(record);
  // The texts from outside (brand text, path, reason) went through ValidUtf8, as the chart's do;
  // the rest is the program's own ASCII. Should a stray byte still come, it becomes U+FFFD rather
  // than an exception.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
