// Reading a process's --json record with nlohmann/json; every key it needs is checked for its type
// by the library, which throws on anything else.
#include "export/process_reader.h"

#include <nlohmann/json.hpp>

#include "export/build_json.h"

namespace {

using json = nlohmann::json;

// A value that may be null.
template <typename T>
std::optional<T> Optional(const json& value) {
  // Only null becomes an empty optional. A value of the wrong type makes get throw, and a missing
  // key has already thrown in the caller's at().
  return value.is_null() ? std::nullopt : std::optional<T>(value.get<T>());
}

// One routine object of the contestants or peers array.
RoutineRecord ReadRoutine(const json& r, bool contestant) {
  RoutineRecord routine;
  routine.routine = r.at("name").get<std::string>();
  routine.label = r.at("label").get<std::string>();
  routine.contestant = contestant;
  routine.loadCeiling = r.at("loadCeiling").get<bool>();
  routine.unit = r.at("unit").get<std::string>();
  // The record writes null for a routine that was not skipped; in memory that is the empty string.
  routine.skipped = r.at("skipped").is_null() ? "" : r.at("skipped").get<std::string>();
  routine.count = Optional<uint32_t>(r.at("count")).value_or(0);
  routine.callsPerMeasurement = Optional<uint32_t>(r.at("callsPerMeasurement")).value_or(0);
  routine.cyclesPerCall = r.at("cyclesPerCall").get<std::vector<int64_t>>();
  routine.kilocycles = r.at("kilocycles").get<std::vector<int32_t>>();
  routine.migrated = r.at("migrated").get<std::vector<bool>>();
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
      // A linear search by name, where the first match wins and k equal to the size means none was
      // found. With routines A, B, C the order "C", "A" becomes 2, 0.
      uint32_t k = 0;
      while (k < routines.size() && routines[k].routine != n) ++k;
      // This is no nlohmann exception, which is why ReadProcessRecord catches std::exception and
      // not just the library's own type.
      if (k == routines.size()) throw std::runtime_error("a round names the unknown routine " + n);
      round.order.push_back(k);
    }
    round.coreClockPerTsc = Optional<double>(r.at("coreClockPerTsc"));
    out.push_back(round);
  }
  return out;
}

}  // namespace

// Returns false with a reason for the caller to show. The process is filled step by step, so after
// a failure it may hold some of the record's fields and should not be used as a complete one.
bool ReadProcessRecord(const std::string& text, ProcessRecord& process, std::string& reason) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value,
  // tested next.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    reason = "it is not JSON";
    return false;
  }
  // The tests run from left to right, each making the next one valid: the key is read only once it
  // is known to exist, and get<std::string> below only once it is a string.
  if (!document.is_object() || !document.contains("schema") || !document["schema"].is_string()) {
    reason = "it is not a linebench run: no \"schema\"";
    return false;
  }
  const std::string schema = document["schema"].get<std::string>();
  if (schema != "linebench-run-2") {
    reason = "schema " + schema + ", not linebench-run-2";
    return false;
  }
  try {
    // Inside the try block, so that anything it throws also ends as a reason.
    ReadBuildFacts(document, process);
    const json& size = document.at("sample").at("size");
    // The key must be there but may be null, which means the run had no usable sample. The
    // fallback text applies when "error" is missing.
    if (size.is_null()) {
      reason = "its sample could not be used: " +
               document.at("sample").value("error", std::string("no reason given"));
      return false;
    }
    process.sampleSize = size.get<uint32_t>();
    const json& pinning = document.at("pinning");
    process.pinning.pinned = pinning.at("pinned").get<bool>();
    // Null becomes -1, the kind of negative number that the "pinning" object in process_json.cpp
    // writes as null again.
    process.pinning.processor = Optional<int32_t>(pinning.at("processor")).value_or(-1);
    process.pinning.refusal =
        pinning.at("refusal").is_null() ? "" : pinning.at("refusal").get<std::string>();
    process.coreClockPerTsc = Optional<double>(document.at("coreClockPerTsc"));
    // An older build's record has no rate; --against takes any build that writes this schema.
    if (document.contains("tscTicksPerSecond"))
      process.tscTicksPerSecond = Optional<double>(document.at("tscTicksPerSecond"));
    if (document.at("sample").contains("addressMod4096"))
      process.sampleAddressMod4096 = Optional<uint32_t>(document["sample"]["addressMod4096"]);
    process.calibrationBefore = Optional<double>(document.at("calibrations").at("before"));
    process.calibrationAfter = Optional<double>(document.at("calibrations").at("after"));
    // Contestants go in before peers, so with three contestants the first peer has index 3. Both
    // loops append, so process.routines should be empty on entry.
    for (const json& r : document.at("contestants"))
      process.routines.push_back(ReadRoutine(r, true));
    for (const json& r : document.at("peers")) process.routines.push_back(ReadRoutine(r, false));
    // This must follow both loops, because a round can name contestants and peers alike and its
    // indices refer to the joined list.
    process.rounds = ReadRounds(document.at("rounds"), process.routines);
    return true;
  } catch (const std::exception& e) {
    // Missing keys, wrong types and unknown routine names all end here, with the exception's own
    // text saying which it was.
    reason = std::string("not the shape of a linebench-run-2 record: ") + e.what();
    return false;
  }
}
