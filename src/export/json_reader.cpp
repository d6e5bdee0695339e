// Reading a saved --json run back with nlohmann/json, for --compare.
#include "export/json_reader.h"

#include <nlohmann/json.hpp>

#include "export/build_json.h"
#include "export/process_json.h"
#include "platform/files.h"

namespace {

using json = nlohmann::json;

// The numbers of a JSON array; throws json::exception on anything else.
std::vector<double> Numbers(const json& array) {
  std::vector<double> values;
  for (const json& v : array) values.push_back(v.get<double>());
  return values;
}

// Appends the timed routines of a "contestants" or "peers" array to run; throws on a bad shape.
void ReadRoutines(const json& list, SavedRun& run) {
  for (const json& r : list) {
    if (r.at("cyclesPerCall").empty()) continue;  // skipped here, or nothing timed
    SavedRoutine routine;
    routine.name = r.at("name").get<std::string>();
    routine.loadCeiling = r.value("loadCeiling", false);
    routine.cyclesPerCall = Numbers(r.at("cyclesPerCall"));
    routine.ceilingMultiples = Numbers(r.at("loadCeilingMultiples"));
    run.routines.push_back(routine);
  }
}

}  // namespace

std::optional<SavedRun> ReadSavedRun(const std::string& text, std::string& error) {
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    error = "not a linebench JSON file: it is not JSON";
    return std::nullopt;
  }
  if (!document.is_object() || !document.contains("schema") || !document["schema"].is_string() ||
      document["schema"].get<std::string>().rfind("linebench-run-", 0) != 0) {
    error = "not a linebench JSON file: no \"schema\": \"linebench-run-...\"";
    return std::nullopt;
  }
  const std::string schema = document["schema"].get<std::string>();
  if (schema != "linebench-run-2") {
    error = "schema " + schema + ", not linebench-run-2: it holds no rounds to compare with";
    return std::nullopt;
  }
  // A sweep has sample.size 0 and no rounds of one sample: say what it is instead.
  if (document.contains("sweep") && !document["sweep"].is_null()) {
    error = "a saved sweep (--sweep): it times generated texts, not one sample to compare with";
    return std::nullopt;
  }
  try {
    SavedRun run;
    ReadBuildFacts(document, run);
    const json& size = document.at("sample").at("size");
    if (size.is_null()) {
      error = "a run that timed nothing (its sample could not be used)";
      return std::nullopt;
    }
    run.sampleSize = size.get<uint32_t>();
    const json& sample = document.at("sample");
    // Written since the hash was added; an older file has only the size.
    if (sample.contains("fnv1a64") && !sample.at("fnv1a64").is_null()) {
      const std::string hash = sample.at("fnv1a64").get<std::string>();
      if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) {
        error = "not a linebench-run-2 file as this version writes it: sample.fnv1a64 is \"" +
                hash + "\", not 16 hex digits";
        return std::nullopt;
      }
      run.sample =
          SampleFacts{std::stoull(hash, nullptr, 16), sample.at("crLfPairs").get<uint32_t>(),
                      sample.at("lfBytes").get<uint32_t>()};
    }
    ReadRoutines(document.at("contestants"), run);
    ReadRoutines(document.at("peers"), run);
    ReadProcessMedians(document, run);
    return run;
  } catch (const json::exception& e) {
    error = std::string("not a linebench-run-2 file as this version writes it: ") + e.what();
    return std::nullopt;
  }
}

std::optional<SavedRun> ReadSavedRunFile(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return std::nullopt;
  return ReadSavedRun(text, error);
}
