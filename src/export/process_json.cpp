// Writing each process's record into the run's JSON, and reading its medians back.
#include "export/process_json.h"

#include "results/figures.h"

namespace {

using json = nlohmann::ordered_json;

// The value, or null when there is none.
template <typename T>
json OrNull(const std::optional<T>& value) {
  // Both branches are spelled as json because the conditional operator needs one common type.
  return value ? json(*value) : json(nullptr);
}

// One routine of a process: its measurements, its multiples of that process's ceiling, and the
// medians they give.
json ProcessRoutine(const RoutineRecord& r, const RoutineRecord* ceiling) {
  // Without a ceiling the list stays empty, which gives an empty array and a null median below,
  // not a zero that could pass for a measurement.
  const std::vector<double> multiples =
      ceiling != nullptr ? CeilingRatios(r, *ceiling) : std::vector<double>();
  const std::vector<double> cycles(r.cyclesPerCall.begin(), r.cyclesPerCall.end());
  return {
      {"name", r.routine},
      {"cyclesPerCall", r.cyclesPerCall},
      {"kilocycles", r.kilocycles},
      {"migrated", r.migrated},
      {"loadCeilingMultiples", multiples},
      {"medianCyclesPerCall", cycles.empty() ? json(nullptr) : json(Median(cycles))},
      {"medianLoadCeilingMultiple", multiples.empty() ? json(nullptr) : json(Median(multiples))},
      {"errPercent", OrNull(cycles.size() >= 2 ? ErrPercent(cycles) : std::nullopt)},
      {"placement", PlacementJson(r.placement)}};
}

// One process: its number, build and failure, and for a kept one its own record.
json Process(const ProcessRecord& p) {
  // A null failure marks a kept process; ReadProcessMedians tests for exactly that.
  json out = {{"process", p.number},
              {"build", p.otherBuild ? "other" : "this"},
              {"failure", p.Kept() ? json(nullptr) : json(p.failure)}};
  // A process that was not kept ends here with three keys, so a reader must look at the failure
  // before it asks for "routines" or "rounds".
  if (!p.Kept()) return out;
  out["version"] = p.version;
  out["commit"] = p.commit;
  out["pinning"] = {
      {"pinned", p.pinning.pinned},
      {"processor", p.pinning.processor >= 0 ? json(p.pinning.processor) : json(nullptr)},
      {"refusal", p.pinning.refusal.empty() ? json(nullptr) : json(p.pinning.refusal)}};
  out["coreClockPerTsc"] = OrNull(p.coreClockPerTsc);
  out["sampleAddressMod4096"] = OrNull(p.sampleAddressMod4096);
  out["calibrations"] = {{"before", OrNull(p.calibrationBefore)},
                         {"after", OrNull(p.calibrationAfter)}};
  json rounds = json::array();
  for (const RoundRecord& round : p.rounds) {
    json order = json::array();
    // The order is stored as indices into p.routines but written as names, so it does not depend
    // on positions in the array below, which leaves out routines without measurements. An index
    // out of range throws from at().
    for (const uint32_t k : round.order) order.push_back(p.routines.at(k).routine);
    rounds.push_back({{"order", order}, {"coreClockPerTsc", OrNull(round.coreClockPerTsc)}});
  }
  out["rounds"] = rounds;
  // The ceiling is found in a pass of its own, since routines listed before it need it too. One
  // without measurements is passed over, and if several qualify the last is used. The pointer
  // refers into p.routines, which does not change here.
  const RoutineRecord* ceiling = nullptr;
  for (const RoutineRecord& r : p.routines) {
    if (r.loadCeiling && !r.cyclesPerCall.empty()) ceiling = &r;
  }
  json routines = json::array();
  for (const RoutineRecord& r : p.routines) {
    if (!r.cyclesPerCall.empty()) routines.push_back(ProcessRoutine(r, ceiling));
  }
  out["routines"] = routines;
  return out;
}

}  // namespace

nlohmann::ordered_json PlacementJson(const std::optional<PlacementRecord>& placement) {
  if (!placement) return nullptr;
  return {{"index", placement->index}, {"addressMod4096", placement->addressMod4096}};
}

// A record without processes gives an empty array, which ReadProcessMedians treats like a missing
// key.
nlohmann::ordered_json ProcessesJson(const RunRecord& record) {
  json processes = json::array();
  for (const ProcessRecord& p : record.processes) processes.push_back(Process(p));
  return processes;
}

// Medians are matched to run.routines by name, so those must be filled beforehand; a name that run
// does not have is ignored. Values are appended, so a second call on the same run would add them
// again.
void ReadProcessMedians(const nlohmann::json& document, SavedRun& run) {
  // The contains test has to come first: on a const document, operator[] may not be used with a
  // missing key.
  if (!document.contains("processes") || document["processes"].empty()) return;
  uint32_t kept = 0;
  for (const nlohmann::json& p : document["processes"]) {
    // Of five processes, say three kept ones of this build, one failed and one of the other build,
    // only the three count, and kept ends at 3.
    if (p.at("build").get<std::string>() != "this" || !p.at("failure").is_null()) continue;
    ++kept;
    for (const nlohmann::json& r : p.at("routines")) {
      const std::string name = r.at("name").get<std::string>();
      for (SavedRoutine& routine : run.routines) {
        if (routine.name != name) continue;
        // A null median adds nothing, so a routine may end up with fewer values than run.processes
        // says.
        if (!r.at("medianCyclesPerCall").is_null())
          routine.processCycles.push_back(r.at("medianCyclesPerCall").get<double>());
        if (!r.at("medianLoadCeilingMultiple").is_null())
          routine.processMultiples.push_back(r.at("medianLoadCeilingMultiple").get<double>());
      }
    }
  }
  run.processes = kept;
}
