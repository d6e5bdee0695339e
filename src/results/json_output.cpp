// The JSON document of a run, built with nlohmann/json. Counts and cycles are written as the
// integers that were measured; the derived figures (cycles per byte, the multiple of the load
// ceiling) as unrounded numbers, so that the printed report is their rounding.
#include "results/json_output.h"

#include <nlohmann/json.hpp>
#include <span>

#include "results/figures.h"
#include "results/sweep_json.h"

namespace {

using json = nlohmann::ordered_json;  // keys in the order written, for a reader

json OrNull(const std::optional<uint32_t>& value) {
  return value ? json(*value) : json(nullptr);
}

json OrNull(const std::optional<double>& value) {
  return value ? json(*value) : json(nullptr);
}

json Statistics(const std::vector<int32_t>& kilocycles) {
  if (kilocycles.empty()) return nullptr;
  const RepeatStatistics s = Summarise(std::span<const int32_t>(kilocycles));
  return {
      {"min", s.minimum}, {"median", s.median}, {"max", s.maximum}, {"spread", OrNull(s.spread)}};
}

json Routine(const RoutineRecord& r, const RunRecord& record,
             std::optional<double> ceilingCyclesPerByte) {
  json out = {{"name", r.routine}, {"label", r.label}};
  if (r.contestant) out["codeSize"] = r.codeSize;
  out["correctness"] = {{"textA", OrNull(r.textA)}, {"textB", OrNull(r.textB)}};
  out["unit"] = r.unit;
  const bool timed = !r.cyclesPerCall.empty();
  out["skipped"] = r.skipped.empty() ? json(nullptr) : json(r.skipped);
  out["count"] = timed ? json(r.count) : json(nullptr);
  out["bytes"] = timed ? json(record.sampleSize) : json(nullptr);
  out["kilocycles"] = r.kilocycles;
  out["cyclesPerCall"] = r.cyclesPerCall;
  out["kilocycleStatistics"] = Statistics(r.kilocycles);
  const std::optional<double> perByte = CyclesPerByte(r, record.sampleSize);
  out["cyclesPerByte"] = OrNull(perByte);
  out["loadCeilingMultiple"] = OrNull(CeilingMultiple(perByte, ceilingCyclesPerByte));
  return out;
}

}  // namespace

std::string RunRecordJson(const RunRecord& record) {
  const RoutineRecord* ceiling = FindLoadCeiling(record);
  const std::optional<double> ceilingCyclesPerByte =
      ceiling != nullptr ? CyclesPerByte(*ceiling, record.sampleSize) : std::nullopt;
  json contestants = json::array(), peers = json::array();
  for (const RoutineRecord& r : record.contestants) {
    contestants.push_back(Routine(r, record, ceilingCyclesPerByte));
  }
  for (const RoutineRecord& r : record.peers) {
    peers.push_back(Routine(r, record, ceilingCyclesPerByte));
  }
  json document = {
      {"schema", "linebench-run-1"},
      {"processor", {{"line", record.cpuLine}, {"sseLevel", record.sseLevel}}},
      {"sample",
       {{"path", record.samplePath},
        {"builtin", record.builtinSample},
        {"size", record.sampleError.empty() ? json(record.sampleSize) : json(nullptr)},
        {"error", record.sampleError.empty() ? json(nullptr) : json(record.sampleError)}}},
      {"callsPerMeasurement", record.callsPerMeasurement},
      {"repeat", record.repeat},
      {"contestants", contestants},
      {"peers", peers},
  };
  if (record.sweep) document["sweep"] = SweepJson(record);
  // Brand texts and paths are bytes, not always UTF-8: a stray byte becomes U+FFFD rather than
  // an exception.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
