// --predict's reading of a saved sweep and its arithmetic, on a small sweep record whose fits have
// round coefficients: the regime each size falls in, a size at a cache edge and outside the fits,
// the interval, a refused fit, a term this build does not count, fits in two variants, the spread
// of the sweep's rounds, and the files that are no saved sweep.
#include "results/prediction.h"

#include <gtest/gtest.h>

#include <string>

#include "record/saved_sweep.h"

namespace {

// Caches of 32 KiB (L1) and 1 MiB (L2); regimes L1 (1 KiB to 16 KiB), L2 (64 KiB to 512 KiB) and
// memory (4 MiB to 16 MiB). getlines has one fit over every shape per regime (and a random one
// that must not be used); in memory its fit is refused. orenv's L2 fit has a term this build
// does not count.
const std::string kSweep = std::string(R"({
  "schema": "linebench-run-2",
  "processor": {"line": "Test CPU @ 1 GHz"},
  "tscTicksPerSecond": 2e9,
  "sweep": {
    "surpriseModel": ")") + kSurpriseModel +
                           R"(",
    "unseen": false,
    "caches": [{"level": 1, "type": "data", "bytes": 32768},
               {"level": 2, "type": "unified", "bytes": 1048576}],
    "regimes": [{"name": "L1", "fromBytes": 1024, "toBytes": 16384},
                {"name": "L2", "fromBytes": 65536, "toBytes": 524288},
                {"name": "memory", "fromBytes": 4194304, "toBytes": 16777216}],
    "fits": [
      {"routine": "getlines", "lineShape": "random", "regime": "L1", "fromBytes": 1024,
       "toBytes": 16384, "fittedFromBytes": 1024, "points": 9, "refused": null,
       "fixedCycles": 999, "cyclesPerByte": 9, "interval95": {"fixedCycles": [998, 1000],
       "cyclesPerByte": [8, 10]}},
      {"routine": "getlines", "lineShape": "all", "regime": "L1", "fromBytes": 1024,
       "toBytes": 16384, "fittedFromBytes": 1024, "points": 30, "refused": null, "r2": 0.99,
       "weakFit": false, "fixedCycles": 100, "cyclesPerByte": 0.5, "cyclesPerLineEnd": 2,
       "cyclesPerBlock": 4, "cyclesPerSurprise": 10, "fixedCoreCycles": 7,
       "interval95": {"fixedCycles": [90, 110], "cyclesPerByte": [0.4, 0.6],
                      "cyclesPerLineEnd": [1, 3], "cyclesPerBlock": [4, 4],
                      "cyclesPerSurprise": [10, 10]}},
      {"routine": "getlines", "lineShape": "all", "regime": "L2", "fromBytes": 65536,
       "toBytes": 524288, "fittedFromBytes": 65536, "points": 30, "refused": null,
       "fixedCycles": 200, "cyclesPerByte": 1, "cyclesPerSurprise": null,
       "interval95": {"fixedCycles": [200, 200], "cyclesPerByte": [1, 1],
                      "cyclesPerSurprise": null}},
      {"routine": "orenv_CountFileLines", "lineShape": "all", "regime": "L2", "fromBytes": 65536,
       "toBytes": 524288, "points": 30, "refused": null, "fixedCycles": 1, "cyclesPerByte": 1,
       "cyclesPerTab": 1, "interval95": {"fixedCycles": [1, 1], "cyclesPerByte": [1, 1],
       "cyclesPerTab": [1, 1]}},
      {"routine": "getlines", "lineShape": "all", "regime": "memory", "fromBytes": 4194304,
       "toBytes": 16777216, "fittedFromBytes": 8388608, "points": null,
       "refused": "too few sizes"}
    ]
  }
})";

SavedSweep Sweep(const std::string& text = kSweep) {
  std::string error;
  const std::optional<SavedSweep> sweep = ReadSavedSweep(text, error);
  EXPECT_TRUE(sweep) << error;
  return sweep.value_or(SavedSweep{});
}

SampleCounts Counts(double bytes, double lineEnds = 0, double blocks = 0, double surprises = 0) {
  return {{"Byte", bytes}, {"LineEnd", lineEnds}, {"Block", blocks}, {"Surprise", surprises}};
}

const RoutinePrediction* Find(const Prediction& p, const std::string& routine) {
  for (const RoutinePrediction& r : p.routines) {
    if (r.routine == routine) return &r;
  }
  return nullptr;
}

// Each regime's fit over every shape, its sum of terms and the bound of its interval: in L1
// 100 + 0.5 * bytes + 2 * 100 + 4 * 50 + 10 * 20, half interval 10 + 0.1 * bytes + 1 * 100; in
// L2 200 + bytes, exactly.
TEST(Predict, TakesTheFitOfTheRegimeTheSizeFallsInWithItsInterval) {
  const SavedSweep sweep = Sweep();
  const struct {
    double bytes;
    const char* regime;
    bool edge, outside;
  } cases[] = {
      {8000, "L1", false, false},
      {200000, "L2", false, false},
      {30000, "L1", true, true},  // within 25% of 32 KiB, and past the fits' 16384
      {512, "L1", false, true},   // below the smallest fitted size
  };
  for (const auto& c : cases) {
    const Prediction p = Predict(sweep, Counts(c.bytes, 100, 50, 20), "Test CPU @ 1 GHz");
    EXPECT_EQ(p.regime, c.regime) << c.bytes;
    EXPECT_EQ(p.lineShape, "all");
    EXPECT_EQ(p.edge.has_value(), c.edge) << c.bytes;
    EXPECT_EQ(p.outsideFits, c.outside) << c.bytes;
    EXPECT_TRUE(p.otherProcessor.empty());
    const RoutinePrediction* r = Find(p, "getlines");
    ASSERT_TRUE(r && r->ticks) << c.bytes;
    const bool l1 = p.regime == "L1";
    const double ticks = l1 ? 100 + 0.5 * c.bytes + 600 : 200 + c.bytes;
    const double half = l1 ? 10 + 0.1 * c.bytes + 100 : 0;
    EXPECT_NEAR(*r->ticks, ticks, 1e-6) << c.bytes;
    EXPECT_NEAR(*r->high - *r->ticks, half, 1e-6) << c.bytes;
    EXPECT_NEAR(*r->ticks - *r->low, half, 1e-6) << c.bytes;
  }
}

TEST(Predict, SaysWhatItCannotPredict) {
  const SavedSweep sweep = Sweep();
  // L2: orenv's fit has a term this build does not count.
  const Prediction l2 = Predict(sweep, Counts(200000), "Test CPU @ 1 GHz");
  const RoutinePrediction* orenv = Find(l2, "orenv_CountFileLines");
  ASSERT_TRUE(orenv);
  EXPECT_FALSE(orenv->ticks);
  EXPECT_NE(orenv->refused.find("cyclesPerTab"), std::string::npos) << orenv->refused;
  // Memory: the fit was refused, and the reason is passed on.
  const Prediction memory = Predict(sweep, Counts(8e6), "Test CPU @ 1 GHz");
  EXPECT_EQ(memory.regime, "memory");
  ASSERT_EQ(memory.routines.size(), 1u);
  EXPECT_NE(memory.routines[0].refused.find("too few sizes"), std::string::npos);
  // Past every fitted size of memory.
  EXPECT_TRUE(Predict(sweep, Counts(5e7), "Test CPU @ 1 GHz").outsideFits);
  // Another processor's sweep predicts with a warning.
  EXPECT_EQ(Predict(sweep, Counts(8000), "Other CPU").otherProcessor, "Test CPU @ 1 GHz");
}

// A fit with a field this version does not know (as a sweep with learned and unseen fits would
// have) is a variant of its routine's prediction, side by side with the other.
TEST(Predict, KeepsFitsThatDifferInAnUnknownFieldApart) {
  std::string text = kSweep;
  const std::string fit = R"({"routine": "getlines", "lineShape": "all", "regime": "L1")";
  text.replace(text.find(fit), fit.size(),
               R"({"routine": "getlines", "lineShape": "all", "regime": "L1", "calls": "unseen")");
  const Prediction p = Predict(Sweep(text), Counts(8000), "Test CPU @ 1 GHz");
  ASSERT_EQ(p.routines.size(), 1u);
  EXPECT_EQ(p.routines[0].variant, "calls=unseen");
}

// A fit of unseen texts takes the sample's surprises in new line orders when the counts have
// them, and its own surprises otherwise; a learned fit always its own.
TEST(Predict, AnUnseenFitTakesTheSurprisesOfNewLineOrders) {
  std::string text = kSweep;
  const std::string fit = R"({"routine": "getlines", "lineShape": "all", "regime": "L1")";
  text.replace(text.find(fit), fit.size(), fit + R"(, "unseen": true)");
  SampleCounts counts = Counts(8000, 100, 50, 20);
  const double own = 100 + 0.5 * 8000 + 2 * 100 + 4 * 50 + 10 * 20;
  for (const bool withUnseen : {false, true}) {
    if (withUnseen) counts["UnseenSurprise"] = 30;
    const double expected = own + (withUnseen ? 10 * 10 : 0);
    EXPECT_NEAR(*Predict(Sweep(text), counts, "Test CPU @ 1 GHz").routines[0].ticks, expected,
                1e-6);
    EXPECT_NEAR(*Predict(Sweep(), counts, "Test CPU @ 1 GHz").routines[0].ticks, own, 1e-6);
  }
}

// A count named for a routine stands in for the plain one in that routine's fits only: the bytes
// a routine that counts SampleSize examines (BytesExamined).
TEST(Predict, TakesARoutinesOwnCountOfATermForItsFits) {
  SampleCounts counts = Counts(8000, 100, 50, 20);
  counts["Byte:getlines"] = 6144;
  counts["Byte:orenv_CountFileLines"] = 0;  // another routine's: getlines's fit must not take it
  const double expected = 100 + 0.5 * 6144 + 2 * 100 + 4 * 50 + 10 * 20;
  EXPECT_NEAR(*Predict(Sweep(), counts, "Test CPU @ 1 GHz").routines[0].ticks, expected, 1e-6);
}

// The spread of the sweep's rounds that a prediction states: each round over the figure of its own
// point that the regime's fits take, gathered over the points of the fit's routine and regime that
// are learned or unseen as the fit is. getlines' learned L1 points: rounds 100, 150 and 300 over
// their least 100, and 200, 220 over 200 give 1, 1.1, 1.5, 3 and 1 (median 1.1, 90th percentile by
// nearest rank 3); its unseen point and its L2 point must not count, a point past every regime or
// without rounds adds nothing. L2's fits take the median: 400 and 100 over 200.
TEST(Predict, StatesHowFarTheSweepsRoundsLayFromTheFigureItsFitsTake) {
  std::string text = kSweep;
  const std::string inL2Regime = R"("toBytes": 524288},)";
  text.replace(text.find(inL2Regime), inL2Regime.size(),
               R"("toBytes": 524288, "fitsTake": "medianCycles"},)");
  const std::string fits = R"("fits": [)";
  text.replace(text.find(fits), fits.size(), R"("points": [
      {"routine": "getlines", "bytes": 1024, "unseen": false, "cyclesPerCall": [100, 150, 300],
       "leastCycles": 100},
      {"routine": "getlines", "bytes": 8192, "unseen": false, "cyclesPerCall": [220, 200],
       "leastCycles": 200},
      {"routine": "getlines", "bytes": 8192, "unseen": true, "cyclesPerCall": [900, 100],
       "leastCycles": 100},
      {"routine": "getlines", "bytes": 65536, "unseen": false, "cyclesPerCall": [400, 100],
       "medianCycles": 200, "leastCycles": 100},
      {"routine": "getlines", "bytes": 40000, "unseen": false, "cyclesPerCall": [500, 100],
       "leastCycles": 100},
      {"routine": "getlines", "bytes": 2048, "unseen": false, "cyclesPerCall": [],
       "leastCycles": 0}],
    "fits": [)");
  const Prediction inL1 = Predict(Sweep(text), Counts(8000), "Test CPU @ 1 GHz");
  const RoutinePrediction* l1 = Find(inL1, "getlines");
  ASSERT_TRUE(l1 && l1->roundsMedian && l1->roundsHigh);
  EXPECT_FALSE(inL1.fitsMedian);
  EXPECT_NEAR(*l1->roundsMedian, 1.1, 1e-9);
  EXPECT_NEAR(*l1->roundsHigh, 3, 1e-9);
  const Prediction inL2 = Predict(Sweep(text), Counts(200000), "Test CPU @ 1 GHz");
  const RoutinePrediction* l2 = Find(inL2, "getlines");
  ASSERT_TRUE(l2 && l2->roundsMedian && l2->roundsHigh);
  EXPECT_TRUE(inL2.fitsMedian);
  EXPECT_NEAR(*l2->roundsMedian, 1.25, 1e-9);  // 2 and 0.5: the even count's middle pair
  EXPECT_NEAR(*l2->roundsHigh, 2, 1e-9);
  // A sweep saved without its points: no spread to state.
  const Prediction withoutPoints = Predict(Sweep(), Counts(8000), "Test CPU @ 1 GHz");
  const RoutinePrediction* none = Find(withoutPoints, "getlines");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->roundsMedian);
}

// The figures follow the core clock's change since the sweep, on the sweep's own processor with
// both clocks known; otherwise they stay at the sweep's.
TEST(Predict, FollowsTheCoreClockFromTheSweepsToNow) {
  std::string withClock = kSweep;
  withClock.replace(withClock.find(R"("tscTicksPerSecond")"), 0, R"("coreClockPerTsc": 1.5, )");
  const struct {
    const char* what;
    bool sweepClock;
    std::optional<double> now;
    const char* processor;
    double scale;
  } cases[] = {
      {"a faster core now", true, 2.0, "Test CPU @ 1 GHz", 0.75},
      {"a slower core now", true, 1.2, "Test CPU @ 1 GHz", 1.25},
      {"the clock not measured now", true, std::nullopt, "Test CPU @ 1 GHz", 1},
      {"a sweep without its clock", false, 2.0, "Test CPU @ 1 GHz", 1},
      {"another processor's sweep", true, 2.0, "Other CPU", 1},
  };
  for (const auto& c : cases) {
    const Prediction p =
        Predict(Sweep(c.sweepClock ? withClock : kSweep), Counts(200000), c.processor, c.now);
    EXPECT_EQ(p.sweepClock.has_value(), c.sweepClock) << c.what;
    const RoutinePrediction* r = Find(p, "getlines");
    ASSERT_TRUE(r && r->ticks && r->low && r->high) << c.what;
    EXPECT_NEAR(*r->ticks, (200 + 200000) * c.scale, 1e-6) << c.what;
    EXPECT_NEAR(*r->low, (200 + 200000) * c.scale, 1e-6) << c.what;
    EXPECT_NEAR(*r->high, (200 + 200000) * c.scale, 1e-6) << c.what;
  }
}

// A shared level whose largest sizes ran out of it in the sweep: a sample above the sizes it held
// is told so, with the witness's figures; one inside them, or the same sample on a sweep saved
// without the record, is not.
TEST(Predict, SaysWhereASharedLevelStoppedHoldingTheSweepsTexts) {
  std::string text = kSweep;
  const std::string inL2Regime = R"("toBytes": 524288},)";
  text.replace(text.find(inL2Regime), inL2Regime.size(),
               R"("toBytes": 524288, "fitsTake": "medianCycles", "spilled": {"fromBytes": 786432,
                  "witness": "orenv_CountFileLines", "levelBytes": 131072, "pace": 2.5,
                  "memoryPace": 6}},)");
  const Prediction above = Predict(Sweep(text), Counts(600000), "Test CPU @ 1 GHz");
  EXPECT_EQ(above.regime, "L2");
  EXPECT_TRUE(above.outsideFits);
  ASSERT_TRUE(above.spill);
  EXPECT_EQ(above.spill->fromBytes, 786432u);
  EXPECT_EQ(above.spill->levelBytes, 131072u);
  EXPECT_EQ(above.spill->witness, "orenv_CountFileLines");
  EXPECT_EQ(above.spill->pace, 2.5);
  EXPECT_EQ(above.spill->memoryPace, 6);
  EXPECT_FALSE(Predict(Sweep(text), Counts(200000), "Test CPU @ 1 GHz").spill);
  EXPECT_FALSE(Predict(Sweep(text), Counts(8000), "Test CPU @ 1 GHz").spill) << "another level";
  EXPECT_FALSE(Predict(Sweep(), Counts(600000), "Test CPU @ 1 GHz").spill);
}

TEST(ReadSavedSweep, RefusesWhatIsNoSavedSweep) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"{", "not JSON"},
      {R"({"schema": "other"})", "no schema linebench-run-2"},
      {R"({"schema": "linebench-run-2", "sweep": null})", "a run without a sweep"},
      {R"({"schema": "linebench-run-2", "sweep": {"fits": []}})", "holds no fits"},
      {R"({"schema": "linebench-run-2", "sweep": {"fits": [{"routine": "x"}]}})",
       "lacks its routine"},
      {R"({"schema": "linebench-run-2", "sweep": {"caches": [{"level": "one"}], "fits": [1]}})",
       "not the shape"},
      // Fits whose cost per surprise was fitted to another count of them than this build's.
      {R"({"schema": "linebench-run-2", "sweep": {"fits": [{"routine": "getlines",
         "lineShape": "all", "regime": "L1", "toBytes": 1, "refused": "too few sizes"}]}})",
       "counted surprises by an older model, this build as"},
      {R"({"schema": "linebench-run-2", "sweep": {"regimes": [{"name": "L1",
         "fitsTake": "meanCycles"}], "fits": [{"routine": "getlines", "lineShape": "all",
         "regime": "L1", "toBytes": 1, "refused": "too few sizes"}]}})",
       "its regime L1 fits \"meanCycles\", a figure this build does not know"},
      {R"({"schema": "linebench-run-2", "sweep": {"surpriseModel": "blocks' counts",
         "fits": [{"routine": "getlines", "lineShape": "all", "regime": "L1",
         "toBytes": 1, "refused": "too few sizes"}]}})",
       "counted surprises as \"blocks' counts\", this build as"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadSavedSweep(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
  }
}

TEST(RegimeOfSize, PlacesASizeAsTheSweepDoes) {
  const std::vector<CacheRecord> caches = {
      {1, "data", 32768, 64, 1}, {1, "instruction", 32768, 64, 1}, {2, "unified", 1048576, 64, 1}};
  EXPECT_EQ(RegimeOfSize(32768, caches), "L1");
  EXPECT_EQ(RegimeOfSize(32769, caches), "L2");
  EXPECT_EQ(RegimeOfSize(1048577, caches), "memory");
  EXPECT_EQ(RegimeOfSize(10, {}), "all sizes");
}

}  // namespace
