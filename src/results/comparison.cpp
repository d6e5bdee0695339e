// Reading a saved run with nlohmann/json, and the comparison table.
#include "results/comparison.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "build_facts.h"
#include "console/console.h"
#include "results/figures.h"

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

// "1.1.0 (abc1234)", or the version alone outside a git checkout.
std::string VersionText(const std::string& version, const std::string& commit) {
  return commit.empty() ? version : version + " (" + commit + ")";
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
  try {
    SavedRun run;
    const json& build = document.at("build");
    run.version = build.at("version").get<std::string>();
    run.commit = build.at("commit").get<std::string>();
    run.compiler = build.at("compiler").get<std::string>();
    run.counterFlags = build.at("counterFlags").get<std::string>();
    const json& size = document.at("sample").at("size");
    if (size.is_null()) {
      error = "a run that timed nothing (its sample could not be used)";
      return std::nullopt;
    }
    run.sampleSize = size.get<uint32_t>();
    ReadRoutines(document.at("contestants"), run);
    ReadRoutines(document.at("peers"), run);
    return run;
  } catch (const json::exception& e) {
    error = std::string("not a linebench-run-2 file as this version writes it: ") + e.what();
    return std::nullopt;
  }
}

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

void PrintComparison(const Comparison& c) {
  std::string text = "Compared with " + c.path + ": then linebench " + c.oldVersion +
                     ", now linebench " + c.newVersion + "\r\n";
  if (c.compilerDiffers)
    text +=
        "The compiler differs: then " + c.oldCompiler + ", now " + build_facts::kCompiler + "\r\n";
  if (c.counterFlagsDiffer) {
    text += "The counters' flags differ: then " + c.oldCounterFlags + ", now " +
            build_facts::kCounterFlags + "\r\n";
  }
  text += Padded("routine", 22) + Padded("figure", 11) + Padded("old", 9) + Padded("new", 9) +
          Padded("change", 9) + Padded("95% interval", 20) + "verdict\r\n";
  for (const ComparisonRow& row : c.rows) {
    const int decimals = row.multiples ? 2 : 1;
    text += Padded(row.name, 22) + Padded(row.multiples ? "x ceiling" : "kilocycles", 11) +
            Padded(FormatFixed(row.oldMedian, decimals), 9) +
            Padded(FormatFixed(row.newMedian, decimals), 9);
    if (row.shift) {
      text += Padded(FormatSignedPercent(row.shift->percent), 9) +
              Padded(FormatSignedPercent(row.shift->low) + " to " +
                         FormatSignedPercent(row.shift->high),
                     20);
    } else {
      text += Padded(FormatSignedPercent((row.newMedian / row.oldMedian - 1) * 100), 9) +
              Padded("too few rounds", 20);
    }
    text += std::string(VerdictText(row.verdict)) + "\r\n";
  }
  // The intervals treat the rounds as independent. They are not when the machine's state lasts
  // longer than a run: then the two processes differ by more than their rounds show.
  text +=
      "The intervals cover the rounds of each run, not a state of the machine that lasts a whole "
      "run;\r\nrepeat both runs in alternation before trusting a verdict.\r\n";
  PrintText((text + "\n").c_str());
}
