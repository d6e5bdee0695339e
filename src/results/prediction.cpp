// Reading a saved sweep's fits and predicting a sample's cost per call from them.
#include "results/prediction.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "results/cache_edge.h"

namespace {

using json = nlohmann::json;

// The fields of a fit that are not a variant: its place, its sizes and its figures.
bool KnownFitField(const std::string& key) {
  static const char* const kKnown[] = {"routine", "lineShape",      "regime",  "fromBytes",
                                       "toBytes", "points",         "refused", "r2",
                                       "weakFit", "fittedFromBytes"};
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

bool ReadSweepPart(const json& sweep, SavedSweep& saved, std::string& error) {
  saved.unseen = sweep.value("unseen", false);
  for (const json& c : sweep.value("caches", json::array())) {
    saved.caches.push_back({c.at("level").get<uint32_t>(), c.value("type", std::string()),
                            c.at("bytes").get<uint64_t>(), 0, 0});
  }
  for (const json& r : sweep.value("regimes", json::array())) {
    saved.regimes.push_back(r.at("name").get<std::string>());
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
  return true;
}

// The term's count in the sample: the key after "cyclesPer"; the intercept counts once.
std::optional<double> TermCount(const std::string& key, const SampleCounts& counts) {
  if (key == "fixedCycles") return 1.0;
  const auto found = counts.find(key.substr(9));
  if (found == counts.end()) return std::nullopt;
  return found->second;
}

RoutinePrediction PredictWith(const SavedFit& fit, const SampleCounts& counts) {
  RoutinePrediction p = {fit.routine, fit.variant, std::nullopt, std::nullopt, std::nullopt, ""};
  if (!fit.refused.empty()) {
    p.refused = "no fit: " + fit.refused;
    return p;
  }
  double ticks = 0, half = 0;
  for (const SavedTerm& t : fit.terms) {
    const std::optional<double> n = TermCount(t.key, counts);
    if (!n) {
      p.refused = "the fit has a term (" + t.key + ") that this build does not count";
      return p;
    }
    ticks += t.value * *n;
    half += (t.high - t.low) / 2 * std::fabs(*n);
  }
  p.ticks = ticks;
  p.low = ticks - half;
  p.high = ticks + half;
  return p;
}

// The shape of the fits that predict: "all" when the regime has one, else "random".
std::string PredictingShape(const SavedSweep& sweep, const std::string& regime) {
  for (const SavedFit& f : sweep.fits) {
    if (f.regime == regime && f.lineShape == "all") return "all";
  }
  return "random";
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
    if (!ReadSweepPart(doc["sweep"], saved, error)) return std::nullopt;
  } catch (const json::exception& e) {
    error = std::string("its sweep is not the shape this version writes: ") + e.what();
    return std::nullopt;
  }
  return saved;
}

std::string RegimeOfSize(uint64_t bytes, const std::vector<CacheRecord>& caches) {
  if (caches.empty()) return "all sizes";
  uint64_t below = 0;
  for (const CacheRecord& cache : caches) {
    if (cache.bytes <= below) continue;  // a second cache of one level, or a smaller one above
    if (bytes <= cache.bytes) return "L" + std::to_string(cache.level);
    below = cache.bytes;
  }
  return "memory";
}

Prediction Predict(const SavedSweep& sweep, const SampleCounts& counts,
                   const std::string& processorLine) {
  Prediction out;
  out.counts = counts;
  out.bytes = static_cast<uint64_t>(counts.at("Byte"));
  out.tscTicksPerSecond = sweep.tscTicksPerSecond;
  out.unseen = sweep.unseen;
  out.edge = CacheEdge(out.bytes, sweep.caches);
  if (!sweep.processorLine.empty() && sweep.processorLine != processorLine)
    out.otherProcessor = sweep.processorLine;
  out.regime = RegimeOfSize(out.bytes, sweep.caches);
  out.lineShape = PredictingShape(sweep, out.regime);
  for (const SavedFit& f : sweep.fits) {
    if (f.regime != out.regime || f.lineShape != out.lineShape) continue;
    if (out.fittedTo == 0 || f.fittedFromBytes < out.fittedFrom) out.fittedFrom = f.fittedFromBytes;
    out.fittedTo = std::max(out.fittedTo, f.toBytes);
    out.routines.push_back(PredictWith(f, counts));
  }
  out.outsideFits =
      !out.routines.empty() && (out.bytes < out.fittedFrom || out.bytes > out.fittedTo);
  return out;
}
