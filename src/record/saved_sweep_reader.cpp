// Reading a --sweep --json file's fits back, generically: every "cyclesPer..." term a fit has, with
// its interval, so that a sweep with more terms than this version fits still reads; and the
// spread of its points' rounds.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "record/saved_sweep.h"

namespace {

using json = nlohmann::json;

// The fields of a fit that are not a variant: its place, its sizes and its figures.
bool KnownFitField(const std::string& key) {
  static const char* const kKnown[] = {"routine", "lineShape",       "regime",  "fromBytes",
                                       "toBytes", "points",          "refused", "r2",
                                       "weakFit", "fittedFromBytes", "unseen"};
  for (const char* k : kKnown) {
    if (key == k) return true;
  }
  return false;
}

// The term keys of a fit: the intercept "fixedCycles" and every "cyclesPer..." slope; the
// core-clock copies of them are left out.
bool TermKey(const std::string& key) {
  return key == "fixedCycles" || key.rfind("cyclesPer", 0) == 0;
}

// One fit read back; false with error when a field it needs is missing or of another type.
bool ReadFit(const json& f, SavedFit& fit, std::string& error) {
  if (!f.is_object() || !f.contains("routine") || !f.contains("regime") ||
      !f.contains("lineShape") || !f.contains("toBytes")) {
    error = "a fit lacks its routine, regime, line shape or sizes";
    return false;
  }
  fit.routine = f["routine"].get<std::string>();
  fit.regime = f["regime"].get<std::string>();
  fit.lineShape = f["lineShape"].get<std::string>();
  fit.toBytes = f["toBytes"].get<uint64_t>();
  fit.fittedFromBytes = f.value("fittedFromBytes", f.value("fromBytes", uint64_t{0}));
  if (f.contains("refused") && f["refused"].is_string()) fit.refused = f["refused"];
  if (f.contains("unseen") && f["unseen"].is_boolean()) fit.unseen = f["unseen"].get<bool>();
  for (const auto& [key, value] : f.items()) {
    if (KnownFitField(key)) continue;
    if (value.is_string() || value.is_boolean()) {
      fit.variant += (fit.variant.empty() ? "" : ", ") + key + "=" +
                     (value.is_string() ? value.get<std::string>() : value.dump());
    }
    if (!TermKey(key) || value.is_null()) continue;
    const json& interval = f.contains("interval95") ? f["interval95"].value(key, json()) : json();
    if (!value.is_number() || !interval.is_array() || interval.size() != 2) {
      error = "the fit of " + fit.routine + " in " + fit.regime +
              " has no number or interval for " + key;
      return false;
    }
    fit.terms.push_back(
        {key, value.get<double>(), interval[0].get<double>(), interval[1].get<double>()});
  }
  if (fit.terms.empty() && fit.refused.empty()) fit.refused = "the fit has no terms";
  return true;
}

// Each point's rounds over the figure its regime's fits take, gathered by routine, regime and
// learned or unseen. A point without rounds, or a regime without its sizes (an older file), adds
// nothing.
void ReadRoundSpreads(const json& sweep, SavedSweep& saved) {
  for (const json& p : sweep.value("points", json::array())) {
    const json rounds = p.value("cyclesPerCall", json::array());
    const uint64_t bytes = p.value("bytes", uint64_t{0});
    std::string regime;
    for (const json& r : sweep.value("regimes", json::array())) {
      if (bytes >= r.value("fromBytes", UINT64_MAX) && bytes <= r.value("toBytes", uint64_t{0}))
        regime = r.at("name").get<std::string>();
    }
    const double figure = p.value(saved.FitsMedian(regime) ? "medianCycles" : "leastCycles", 0.0);
    if (regime.empty() || !rounds.is_array() || rounds.empty() || figure <= 0) continue;
    const std::string routine = p.at("routine").get<std::string>();
    const bool unseen = p.value("unseen", false);
    auto spread = std::find_if(saved.spreads.begin(), saved.spreads.end(), [&](const auto& s) {
      return s.routine == routine && s.regime == regime && s.unseen == unseen;
    });
    if (spread == saved.spreads.end())
      spread = saved.spreads.insert(saved.spreads.end(), {routine, regime, unseen, {}});
    for (const json& c : rounds) spread->overFitted.push_back(c.get<double>() / figure);
  }
}

bool ReadSweepPart(const json& sweep, SavedSweep& saved, std::string& error) {
  saved.unseen = sweep.value("unseen", false);
  for (const json& c : sweep.value("caches", json::array())) {
    saved.caches.push_back({c.at("level").get<uint32_t>(), c.value("type", std::string()),
                            c.at("bytes").get<uint64_t>(), 0, 0});
  }
  for (const json& r : sweep.value("regimes", json::array())) {
    saved.regimes.push_back(r.at("name").get<std::string>());
    const std::string fitted = r.value("fitsTake", std::string("leastCycles"));
    if (fitted == "medianCycles") {
      saved.medianRegimes.push_back(saved.regimes.back());
    } else if (fitted != "leastCycles") {
      error = "its regime " + saved.regimes.back() + " fits \"" + fitted +
              "\", a figure this build does not know";
      return false;
    }
    const json spilled = r.value("spilled", json());
    if (spilled.is_object()) {
      saved.spills.push_back({saved.regimes.back(), spilled.value("witness", std::string()),
                              spilled.value("fromBytes", uint64_t{0}),
                              spilled.value("levelBytes", r.value("fromBytes", uint64_t{0})),
                              spilled.value("pace", 0.0), spilled.value("memoryPace", 0.0)});
    }
  }
  if (!sweep.contains("fits") || !sweep["fits"].is_array() || sweep["fits"].empty()) {
    error = "its sweep holds no fits";
    return false;
  }
  for (const json& f : sweep["fits"]) {
    SavedFit fit;
    if (!ReadFit(f, fit, error)) return false;
    saved.fits.push_back(std::move(fit));
  }
  // A fit's cost per surprise holds for the surprises of the model it was fitted with only: a
  // sample's counted by this build's model would be priced at another's.
  const std::string model = sweep.value("surpriseModel", std::string());
  if (model != kSurpriseModel) {
    error = "its sweep counted surprises " +
            (model.empty() ? std::string("by an older model") : "as \"" + model + "\"") +
            ", this build as \"" + kSurpriseModel + "\": run --sweep again with this build";
    return false;
  }
  ReadRoundSpreads(sweep, saved);
  return true;
}

}  // namespace

std::optional<SavedSweep> ReadSavedSweep(const std::string& text, std::string& error) {
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "not JSON";
    return std::nullopt;
  }
  if (doc.value("schema", std::string()) != "linebench-run-2") {
    error = "not a linebench --json file (no schema linebench-run-2)";
    return std::nullopt;
  }
  if (!doc.contains("sweep") || !doc["sweep"].is_object()) {
    error = "a run without a sweep: --predict reads the --json file of a --sweep run";
    return std::nullopt;
  }
  SavedSweep saved;
  try {
    if (doc.contains("processor") && doc["processor"].is_object())
      saved.processorLine = doc["processor"].value("line", std::string());
    if (doc.contains("tscTicksPerSecond") && doc["tscTicksPerSecond"].is_number())
      saved.tscTicksPerSecond = doc["tscTicksPerSecond"].get<double>();
    if (doc.contains("coreClockPerTsc") && doc["coreClockPerTsc"].is_number())
      saved.coreClockPerTsc = doc["coreClockPerTsc"].get<double>();
    if (!ReadSweepPart(doc["sweep"], saved, error)) return std::nullopt;
  } catch (const json::exception& e) {
    error = std::string("its sweep is not the shape this version writes: ") + e.what();
    return std::nullopt;
  }
  return saved;
}
