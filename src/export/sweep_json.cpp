// The sweep's JSON: every point as measured (each round's cycles per call and their median), every
// fit with its intervals, and the cache levels the sizes were placed around.
#include "export/sweep_json.h"

namespace {

using json = nlohmann::ordered_json;

json Interval(const Coefficient& c, double factor) {
  return json::array({c.low * factor, c.high * factor});
}

json Fit(const SweepRecord& sweep, const SweepFit& f, std::optional<double> core) {
  const SweepRegime& regime = sweep.regimes[f.regime];
  json out = {{"routine", sweep.routines[f.routine]},
              {"lineShape", LineShapeName(f.shape)},
              {"regime", regime.name},
              {"fromBytes", regime.fromBytes},
              {"toBytes", regime.toBytes}};
  if (!f.fit) {
    out["points"] = nullptr;
    out["refused"] = f.refusal;
    return out;
  }
  const CostFit& fit = *f.fit;
  out["points"] = fit.points;
  out["refused"] = nullptr;
  out["fixedCycles"] = fit.fixed.value;
  out["cyclesPerByte"] = fit.perByte.value;
  out["cyclesPerLineEnd"] = fit.perLineEnd.value;
  out["r2"] = fit.r2;
  out["weakFit"] = fit.r2 < kWeakFitR2;
  out["interval95"] = {{"fixedCycles", Interval(fit.fixed, 1)},
                       {"cyclesPerByte", Interval(fit.perByte, 1)},
                       {"cyclesPerLineEnd", Interval(fit.perLineEnd, 1)}};
  if (core) {
    out["fixedCoreCycles"] = fit.fixed.value * *core;
    out["coreCyclesPerByte"] = fit.perByte.value * *core;
    out["coreCyclesPerLineEnd"] = fit.perLineEnd.value * *core;
    out["coreInterval95"] = {{"fixedCoreCycles", Interval(fit.fixed, *core)},
                             {"coreCyclesPerByte", Interval(fit.perByte, *core)},
                             {"coreCyclesPerLineEnd", Interval(fit.perLineEnd, *core)}};
  } else {
    out["fixedCoreCycles"] = out["coreCyclesPerByte"] = out["coreCyclesPerLineEnd"] = nullptr;
    out["coreInterval95"] = nullptr;
  }
  return out;
}

}  // namespace

json SweepJson(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  json caches = json::array(), points = json::array(), fits = json::array(),
       regimes = json::array();
  for (const CacheRecord& c : sweep.caches) {
    caches.push_back({{"level", c.level},
                      {"type", c.type},
                      {"bytes", c.bytes},
                      {"lineBytes", c.lineBytes != 0 ? json(c.lineBytes) : json(nullptr)},
                      {"sharedBy", c.sharedBy != 0 ? json(c.sharedBy) : json(nullptr)}});
  }
  for (const SweepRegime& r : sweep.regimes) {
    regimes.push_back({{"name", r.name}, {"fromBytes", r.fromBytes}, {"toBytes", r.toBytes}});
  }
  for (const SweepPoint& p : sweep.points) {
    const SweepText& text = sweep.texts[p.text];
    points.push_back({{"routine", sweep.routines[p.routine]},
                      {"bytes", text.bytes},
                      {"lineShape", LineShapeName(text.shape)},
                      {"meanLineLength", text.meanLineLength},
                      {"lineEnds", text.lineEnds},
                      {"count", p.count},
                      {"cyclesPerCall", p.cyclesPerCall},
                      {"medianCycles", p.medianCycles}});
  }
  for (const SweepFit& f : sweep.fits) fits.push_back(Fit(sweep, f, record.coreClockPerTsc));
  return {{"rounds", record.repeat}, {"routines", sweep.routines}, {"caches", caches},
          {"regimes", regimes},      {"points", points},           {"fits", fits}};
}
