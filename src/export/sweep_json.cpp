// The sweep's JSON: every point as measured, learned or unseen (each round's cycles per call, their
// median and their least, one of which the fits take by regime), every fit, learned or unseen, with
// its intervals, the predictions of the holdout texts, and the cache levels the sizes were placed
// around.
#include "export/sweep_json.h"

#include "results/sweep_figures.h"

namespace {

using json = nlohmann::ordered_json;

json Interval(const Coefficient& c, double factor) {
  return json::array({c.low * factor, c.high * factor});
}

// One fit as an object: first what it was fitted to, then either the reason it was refused or its
// coefficients. core is the factor from the fit's cycles to core cycles; without it the core
// figures are null.
json Fit(const SweepRecord& sweep, const SweepFit& f, std::optional<double> core) {
  const SweepRegime& regime = sweep.regimes[f.regime];
  // A fittedFromBytes of zero stands for the start of the regime, so the regime's own fromBytes is
  // written in its place.
  json out = {{"routine", sweep.routines[f.routine]},
              {"lineShape", LineShapeName(f.shape)},
              {"regime", regime.name},
              {"unseen", f.unseen},
              {"fromBytes", regime.fromBytes},
              {"toBytes", regime.toBytes},
              {"fittedFromBytes", f.fittedFromBytes != 0 ? f.fittedFromBytes : regime.fromBytes}};
  // A refused fit ends here, with null points and the reason in refused. Its coefficient keys are
  // absent, not null, so a reader has to look at refused first.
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
  out["cyclesPerBlock"] = fit.perBlock.value;
  out["r2"] = fit.r2;
  out["weakFit"] = fit.r2 < kWeakFitR2;
  out["interval95"] = {{"fixedCycles", Interval(fit.fixed, 1)},
                       {"cyclesPerByte", Interval(fit.perByte, 1)},
                       {"cyclesPerLineEnd", Interval(fit.perLineEnd, 1)},
                       {"cyclesPerBlock", Interval(fit.perBlock, 1)}};
  // Null when the fit has no surprise term. The explicit json(nullptr) gives both branches of the
  // conditional the same type.
  out["cyclesPerSurprise"] = fit.perSurprise ? json(fit.perSurprise->value) : json(nullptr);
  // Has to follow the assignment of interval95 above, which replaces the whole object and would
  // drop this key.
  out["interval95"]["cyclesPerSurprise"] =
      fit.perSurprise ? Interval(*fit.perSurprise, 1) : json(nullptr);
  out["varianceInflation"] = {{"bytes", fit.varianceInflation.bytes},
                              {"lineEnds", fit.varianceInflation.lineEnds},
                              {"blocksWithLineEnd", fit.varianceInflation.blocks}};
  // Unlike cyclesPerSurprise, this key is left out, not set to null, when the fit has no surprise
  // term.
  if (fit.perSurprise) out["varianceInflation"]["surprises"] = fit.surprisesInflation;
  // The value and both ends of its interval are scaled by the same factor: with 1.5, a cost of 0.2
  // cycles per byte becomes 0.3 core cycles. The surprise term gets no core figure.
  if (core) {
    out["fixedCoreCycles"] = fit.fixed.value * *core;
    out["coreCyclesPerByte"] = fit.perByte.value * *core;
    out["coreCyclesPerLineEnd"] = fit.perLineEnd.value * *core;
    out["coreCyclesPerBlock"] = fit.perBlock.value * *core;
    out["coreInterval95"] = {{"fixedCoreCycles", Interval(fit.fixed, *core)},
                             {"coreCyclesPerByte", Interval(fit.perByte, *core)},
                             {"coreCyclesPerLineEnd", Interval(fit.perLineEnd, *core)},
                             {"coreCyclesPerBlock", Interval(fit.perBlock, *core)}};
  } else {
    // The same keys as in the other branch, as nulls, so that a fit that was not refused has them
    // with or without a core clock.
    out["fixedCoreCycles"] = out["coreCyclesPerByte"] = out["coreCyclesPerLineEnd"] =
        out["coreCyclesPerBlock"] = nullptr;
    out["coreInterval95"] = nullptr;
  }
  return out;
}

// The cache levels the sweep's regimes come from.
json Caches(const SweepRecord& sweep) {
  // Starts as an explicit array, so that an empty list is written as [] and not as null. A
  // lineBytes or sharedBy of zero is written as null, so that it is not read as a real size or
  // count.
  json caches = json::array();
  for (const CacheRecord& c : sweep.caches) {
    caches.push_back({{"level", c.level},
                      {"type", c.type},
                      {"bytes", c.bytes},
                      {"lineBytes", c.lineBytes != 0 ? json(c.lineBytes) : json(nullptr)},
                      {"sharedBy", c.sharedBy != 0 ? json(c.sharedBy) : json(nullptr)}});
  }
  return caches;
}

// Every measured point: the routine, its text's counts and the figures of its rounds.
json Points(const SweepRecord& sweep) {
  json points = json::array();
  for (const SweepPoint& p : sweep.points) {
    // Points hold indexes into the sweep's texts and routines, resolved here so that each entry
    // can be read by itself. The surprises depend on whether the point is unseen as well as on the
    // text, so they are worked out for each point.
    const SweepText& text = sweep.texts[p.text];
    points.push_back({{"routine", sweep.routines[p.routine]},
                      {"bytes", text.bytes},
                      {"lineShape", LineShapeName(text.shape)},
                      {"unseen", p.unseen},
                      {"meanLineLength", text.meanLineLength},
                      {"lineEnds", text.lineEnds},
                      {"blocksWithLineEnd", text.blocks},
                      {"surprises", SurprisesOf(text, p.unseen)},
                      {"count", p.count},
                      {"cyclesPerCall", p.cyclesPerCall},
                      {"medianCycles", p.medianCycles},
                      {"leastCycles", p.leastCycles}});
  }
  return points;
}

// The held-out texts: what each regime's fit predicted for them against what they measured.
json Holdout(const SweepRecord& sweep) {
  json holdout = json::array();
  for (const HoldoutPrediction& p : HoldoutPredictions(sweep)) {
    const SweepText& text = sweep.texts[p.text];
    // A regime index at or past the end of the list means that the text belongs to no regime; the
    // name is looked up only after this check.
    const bool inRegime = p.regime < sweep.regimes.size();
    // The ratio needs a prediction and a measurement above zero, which also keeps the division
    // from a zero divisor. A prediction of 110 cycles against 100 measured gives 1.1. Of
    // predictedCycles and refused, one is always null: the reason is written only when there is no
    // prediction.
    const bool ratio = p.predicted && p.measured > 0;
    holdout.push_back(
        {{"routine", sweep.routines[p.routine]},
         {"regime", inRegime ? json(sweep.regimes[p.regime].name) : json(nullptr)},
         {"unseen", p.unseen},
         {"bytes", text.bytes},
         {"lineEnds", text.lineEnds},
         {"blocksWithLineEnd", text.blocks},
         {"surprises", SurprisesOf(text, p.unseen)},
         {"measuredCycles", p.measured},
         {"predictedCycles", p.predicted ? json(*p.predicted) : json(nullptr)},
         {"predictedOverMeasured", ratio ? json(*p.predicted / p.measured) : json(nullptr)},
         {"refused", p.predicted ? json(nullptr) : json(p.refusal)}});
  }
  return holdout;
}

}  // namespace

// The caller must make sure that record.sweep is set, since it is dereferenced at once. The keys
// come out in the order written here, because ordered_json keeps insertion order.
json SweepJson(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  json fits = json::array(), regimes = json::array();
  // fitsTake holds the name of the key in points whose values the regime's fits use. A spilledFrom
  // of zero means no spill: spilled is then null and the witness index is not looked up.
  for (const SweepRegime& r : sweep.regimes) {
    regimes.push_back(
        {{"name", r.name},
         {"fromBytes", r.fromBytes},
         {"toBytes", r.toBytes},
         {"fitsTake", r.fitsMedian ? "medianCycles" : "leastCycles"},
         {"spilled", r.spilledFrom == 0 ? json(nullptr)
                                        : json{{"fromBytes", r.spilledFrom},
                                               {"witness", sweep.routines[r.spillWitness]},
                                               {"levelBytes", r.spillLevelBytes},
                                               {"pace", r.spillPace},
                                               {"memoryPace", r.memoryPace}}}});
  }
  // Every fit gets the run's one core clock ratio, so the core figures are present or null for all
  // the fits alike, apart from the refused ones.
  for (const SweepFit& f : sweep.fits) fits.push_back(Fit(sweep, f, record.coreClockPerTsc));
  return {{"rounds", record.repeat},
          {"unseen", sweep.unseen},
          {"unseenWrongCounts", sweep.unseenWrongCounts},
          {"unseenShortRings", sweep.unseenShortRings},
          {"routines", sweep.routines},
          {"caches", Caches(sweep)},
          {"largestText", sweep.largestText},
          {"sizeCap", sweep.sizeCap.empty() ? json(nullptr) : json(sweep.sizeCap)},
          {"blockBytes", kLineEndBlockBytes},
          {"surpriseHistory", kSurpriseHistory},
          {"surpriseLongHistory", kSurpriseLongHistory},
          {"surpriseModel", kSurpriseModel},
          {"regimes", regimes},
          {"points", Points(sweep)},
          {"fits", fits},
          {"holdout", Holdout(sweep)}};
}
