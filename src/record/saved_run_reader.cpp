// Reading saved runs with nlohmann/json. Both readers pass the same schema check and read the
// facts every run's document holds (build, sample size) the same way; past that, a key missing
// or of another type is a throw of the library, which becomes one message of the document's
// shape.
#include "record/saved_run_reader.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/files.h"

namespace {

using json = nlohmann::json;

constexpr char kSchema[] = "linebench-run-2";

// Why document (parsed without exceptions) is not the JSON of a run of one sample in the schema
// this version reads; empty when it is.
std::string SchemaFault(const json& document) {
  if (document.is_discarded()) return "not a linebench JSON file: it is not JSON";
  const bool named = document.is_object() && document.contains("schema") &&
                     document.at("schema").is_string() &&
                     document.at("schema").get<std::string>().rfind("linebench-run-", 0) == 0;
  if (!named) return "not a linebench JSON file: no \"schema\": \"linebench-run-...\"";
  const std::string schema = document.at("schema").get<std::string>();
  if (schema != kSchema) return "schema " + schema + ", not " + kSchema;
  // A sweep has sample.size 0 and no rounds of one sample: say what it is instead.
  if (document.contains("sweep") && !document.at("sweep").is_null())
    return "a saved sweep (--sweep): it times generated texts, not one sample";
  return "";
}

// The one check and the facts of every run's document, into run (a SavedRun or a ProcessRecord),
// then readRest(document, run) for what only that reader needs. False, with error, at the first
// fault; readRest throws on one.
template <typename Run, typename ReadRest>
bool ReadRunDocument(const std::string& text, Run& run, std::string& error, ReadRest readRest) {
  const json document = json::parse(text, nullptr, false);
  error = SchemaFault(document);
  if (!error.empty()) return false;
  try {
    const json& build = document.at("build");
    run.version = build.at("version").get<std::string>();
    run.commit = build.at("commit").get<std::string>();
    run.compiler = build.at("compiler").get<std::string>();
    run.counterFlags = build.at("counterFlags").get<std::string>();
    const json& sample = document.at("sample");
    if (sample.at("size").is_null()) {
      error = "a run that timed nothing: its sample could not be used";
      if (sample.contains("error") && sample.at("error").is_string())
        error += ": " + sample.at("error").get<std::string>();
      return false;
    }
    run.sampleSize = sample.at("size").get<uint32_t>();
    // Written since --size; a file from before it timed its whole sample.
    if (sample.contains("cutTo") && !sample.at("cutTo").is_null())
      run.cutTo = sample.at("cutTo").get<uint32_t>();
    readRest(document, run);
    return true;
  } catch (const std::exception& e) {
    error = std::string("not a ") + kSchema + " file as this version writes it: " + e.what();
    return false;
  }
}

// A value that may be null.
template <typename T>
std::optional<T> Optional(const json& value) {
  return value.is_null() ? std::nullopt : std::optional<T>(value.get<T>());
}

// --- a saved run, for --compare

// The numbers of a JSON array.
std::vector<double> Numbers(const json& array) {
  std::vector<double> values;
  for (const json& v : array) values.push_back(v.get<double>());
  return values;
}

// The sample's hash and line ends, written since the hash was added; none in an older file, which
// has only the size.
std::optional<SampleFacts> ReadSampleFacts(const json& sample) {
  if (!sample.contains("fnv1a64") || sample.at("fnv1a64").is_null()) return std::nullopt;
  const std::string hash = sample.at("fnv1a64").get<std::string>();
  if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string::npos)
    throw std::runtime_error("sample.fnv1a64 is \"" + hash + "\", not 16 hex digits");
  return SampleFacts{std::stoull(hash, nullptr, 16), sample.at("crLfPairs").get<uint32_t>(),
                     sample.at("lfBytes").get<uint32_t>()};
}

// The routine's unseen measurements (--unseen): an object of the routine's own figure keys, null
// or missing without them (a file written before they were).
const json* UnseenObject(const json& r) {
  return r.contains("unseen") && !r.at("unseen").is_null() ? &r.at("unseen") : nullptr;
}

// Appends the timed routines of a "contestants" (contestants set) or "peers" array to run, and
// those with unseen measurements to run.unseen, the same routine as those measurements saw it.
void ReadSavedRoutines(const json& list, bool contestants, SavedRun& run) {
  for (const json& r : list) {
    if (r.at("cyclesPerCall").empty()) continue;  // skipped here, or nothing timed
    SavedRoutine routine;
    routine.name = r.at("name").get<std::string>();
    routine.contestant = contestants;
    routine.loadCeiling = r.value("loadCeiling", false);
    routine.control = !contestants && !routine.loadCeiling && !r.value("computeCeiling", false);
    routine.cyclesPerCall = Numbers(r.at("cyclesPerCall"));
    routine.ceilingMultiples = Numbers(r.at("loadCeilingMultiples"));
    run.routines.push_back(routine);
    const json* unseen = UnseenObject(r);
    if (unseen == nullptr || unseen->at("cyclesPerCall").empty()) continue;
    routine.cyclesPerCall = Numbers(unseen->at("cyclesPerCall"));
    routine.ceilingMultiples = Numbers(unseen->at("loadCeilingMultiples"));
    run.unseen.push_back(routine);
  }
}

// Appends the process medians of one routine object of a process (or of its unseen object) to
// the routine of that name in routines.
void AddProcessMedians(const std::string& name, const json& medians,
                       std::vector<SavedRoutine>& routines) {
  for (SavedRoutine& routine : routines) {
    if (routine.name != name) continue;
    if (!medians.at("medianCyclesPerCall").is_null())
      routine.processCycles.push_back(medians.at("medianCyclesPerCall").get<double>());
    if (!medians.at("medianLoadCeilingMultiple").is_null())
      routine.processMultiples.push_back(medians.at("medianLoadCeilingMultiple").get<double>());
  }
}

// The process medians of run's routines, and its process count, from the "processes" array (this
// build's kept processes); run stays as it is when the document has none.
void ReadProcessMedians(const json& document, SavedRun& run) {
  run.processes = 1;
  if (!document.contains("processes") || document.at("processes").empty()) return;
  uint32_t kept = 0;
  for (const json& p : document.at("processes")) {
    if (p.at("build").get<std::string>() != "this" || !p.at("failure").is_null()) continue;
    ++kept;
    for (const json& r : p.at("routines")) {
      const std::string name = r.at("name").get<std::string>();
      AddProcessMedians(name, r, run.routines);
      if (const json* unseen = UnseenObject(r)) AddProcessMedians(name, *unseen, run.unseen);
    }
  }
  run.processes = kept;
}

// The processes on the sample cut inside a cache level ("inLevel", written since the comparison
// inside a level), as a run of their own: the same routines, their process medians, the size the
// first kept one timed. A file without it leaves run.inLevel empty.
void ReadInLevel(const json& document, SavedRun& run) {
  if (!document.contains("inLevel") || document.at("inLevel").is_null()) return;
  const json& inLevel = document.at("inLevel");
  SavedRun cut;
  cut.version = run.version;
  cut.commit = run.commit;
  cut.compiler = run.compiler;
  cut.counterFlags = run.counterFlags;
  cut.cutTo = inLevel.at("cutTo").get<uint32_t>();
  for (const SavedRoutine& r : run.routines)
    cut.routines.push_back({r.name, r.loadCeiling, r.control, {}, {}, {}, {}});
  for (const json& p : inLevel.at("processes")) {
    if (p.at("build").get<std::string>() == "this" && p.at("failure").is_null()) {
      cut.sampleSize = p.at("sampleSize").get<uint32_t>();
      break;
    }
  }
  ReadProcessMedians(inLevel, cut);
  // Their rounds one after another, for a side of fewer than 2 processes.
  for (const json& p : inLevel.at("processes")) {
    if (p.at("build").get<std::string>() != "this" || !p.at("failure").is_null()) continue;
    for (const json& r : p.at("routines")) {
      for (SavedRoutine& routine : cut.routines) {
        if (routine.name != r.at("name").get<std::string>()) continue;
        for (const json& c : r.at("cyclesPerCall"))
          routine.cyclesPerCall.push_back(c.get<double>());
        for (const json& m : r.at("loadCeilingMultiples"))
          routine.ceilingMultiples.push_back(m.get<double>());
      }
    }
  }
  run.inLevel.push_back(cut);
}

// --- a child process's record, for --processes and --against

// One routine object of the contestants or peers array.
RoutineRecord ReadRoutine(const json& r, bool contestant) {
  RoutineRecord routine;
  routine.routine = r.at("name").get<std::string>();
  routine.label = r.at("label").get<std::string>();
  routine.contestant = contestant;
  routine.loadCeiling = r.at("loadCeiling").get<bool>();
  routine.unit = r.at("unit").get<std::string>();
  routine.skipped = r.at("skipped").is_null() ? "" : r.at("skipped").get<std::string>();
  routine.count = Optional<uint32_t>(r.at("count")).value_or(0);
  routine.callsPerMeasurement = Optional<uint32_t>(r.at("callsPerMeasurement")).value_or(0);
  routine.cyclesPerCall = r.at("cyclesPerCall").get<std::vector<int64_t>>();
  routine.kilocycles = r.at("kilocycles").get<std::vector<int32_t>>();
  routine.migrated = r.at("migrated").get<std::vector<bool>>();
  if (const json* unseen = UnseenObject(r)) {
    routine.unseen.cyclesPerCall = unseen->at("cyclesPerCall").get<std::vector<int64_t>>();
    routine.unseen.kilocycles = unseen->at("kilocycles").get<std::vector<int32_t>>();
    routine.unseen.migrated = unseen->at("migrated").get<std::vector<bool>>();
    routine.unseen.count = unseen->at("count").get<uint32_t>();
    routine.unseen.wrongCounts = unseen->at("wrongCounts").get<uint32_t>();
  }
  // An older build's record has no placements: it ran every routine from its own.
  if (r.contains("placement") && !r["placement"].is_null()) {
    routine.placement = PlacementRecord{r["placement"].at("index").get<uint32_t>(),
                                        r["placement"].at("addressMod4096").get<uint32_t>()};
  }
  return routine;
}

// The rounds array, each round's order by routine name turned into indices.
std::vector<RoundRecord> ReadRounds(const json& rounds,
                                    const std::vector<RoutineRecord>& routines) {
  std::vector<RoundRecord> out;
  for (const json& r : rounds) {
    RoundRecord round;
    for (const json& name : r.at("order")) {
      const std::string n = name.get<std::string>();
      uint32_t k = 0;
      while (k < routines.size() && routines[k].routine != n) ++k;
      if (k == routines.size()) throw std::runtime_error("a round names the unknown routine " + n);
      round.order.push_back(k);
    }
    round.coreClockPerTsc = Optional<double>(r.at("coreClockPerTsc"));
    out.push_back(round);
  }
  return out;
}

// What a child's record holds beyond every run's facts: its pinning, clock, routines and rounds.
void ReadProcessMeasurements(const json& document, ProcessRecord& process) {
  const json& pinning = document.at("pinning");
  process.pinning.pinned = pinning.at("pinned").get<bool>();
  process.pinning.processor = Optional<int32_t>(pinning.at("processor")).value_or(-1);
  process.pinning.refusal =
      pinning.at("refusal").is_null() ? "" : pinning.at("refusal").get<std::string>();
  process.coreClockPerTsc = Optional<double>(document.at("coreClockPerTsc"));
  // An older build's record has no rate; --against takes any build that writes this schema.
  if (document.contains("tscTicksPerSecond"))
    process.tscTicksPerSecond = Optional<double>(document.at("tscTicksPerSecond"));
  if (document.at("sample").contains("addressMod4096"))
    process.sampleAddressMod4096 = Optional<uint32_t>(document["sample"]["addressMod4096"]);
  if (document.contains("unseenTexts") && !document.at("unseenTexts").is_null())
    process.unseenTexts = document.at("unseenTexts").get<std::string>();
  process.calibrationBefore = Optional<double>(document.at("calibrations").at("before"));
  process.calibrationAfter = Optional<double>(document.at("calibrations").at("after"));
  for (const json& r : document.at("contestants")) process.routines.push_back(ReadRoutine(r, true));
  for (const json& r : document.at("peers")) process.routines.push_back(ReadRoutine(r, false));
  process.rounds = ReadRounds(document.at("rounds"), process.routines);
}

}  // namespace

std::optional<SavedRun> ReadSavedRun(const std::string& text, std::string& error) {
  SavedRun run;
  const bool read = ReadRunDocument(text, run, error, [](const json& document, SavedRun& run) {
    run.sample = ReadSampleFacts(document.at("sample"));
    run.processor = document.at("processor").at("line").get<std::string>();
    if (document.contains("tscTicksPerSecond"))
      run.tscTicksPerSecond = Optional<double>(document.at("tscTicksPerSecond"));
    ReadSavedRoutines(document.at("contestants"), true, run);
    ReadSavedRoutines(document.at("peers"), false, run);
    ReadProcessMedians(document, run);
    ReadInLevel(document, run);
  });
  return read ? std::optional<SavedRun>(run) : std::nullopt;
}

std::optional<SavedRun> ReadSavedRunFile(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return std::nullopt;
  return ReadSavedRun(text, error);
}

bool ReadProcessRecord(const std::string& text, ProcessRecord& process, std::string& reason) {
  return ReadRunDocument(text, process, reason, ReadProcessMeasurements);
}
