// The cost-model fit on synthetic points with known coefficients, and its refusals.
#include "stats/cost_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kFixed = 300, kPerByte = 0.05, kPerLineEnd = 4.5;

// A sweep-like grid: sizes at three line densities, cost from the known model times 1 + noise
// times a deterministic value in [-1, 1] (errors of one relative spread, as the fit assumes).
std::vector<CostPoint> Grid(std::vector<double> sizes, double noise) {
  std::vector<CostPoint> points;
  uint32_t state = 12345;
  for (const double bytes : sizes) {
    for (const double mean : {8.0, 32.0, 120.0}) {
      state = state * 1103515245u + 12345u;
      const double jitter = (static_cast<double>(state >> 8) / (1u << 24)) * 2 - 1;
      const double lineEnds = std::floor(bytes / mean);
      const double cycles = kFixed + kPerByte * bytes + kPerLineEnd * lineEnds;
      points.push_back({bytes, lineEnds, cycles * (1 + noise * jitter)});
    }
  }
  return points;
}

TEST(FitCostModel, GivesBackKnownCoefficientsWithinTheirIntervals) {
  const std::vector<double> l1 = {1024, 2300, 5000, 11000, 24576};
  const struct {
    const char* what;
    std::vector<CostPoint> points;
    double tolerance;  // of the estimate against the truth, relative, where noise is nil
  } cases[] = {
      {"exact points", Grid(l1, 0), 1e-9},
      {"2% noise", Grid(l1, 0.02), 0},
      {"2% noise on large sizes (the intercept is far from the data)",
       Grid({655360, 800000, 1000000}, 0.02), 0},
  };
  for (const auto& c : cases) {
    const CostFitResult result = FitCostModel(c.points);
    ASSERT_TRUE(result.fit) << c.what << ": " << result.refusal;
    const CostFit& fit = *result.fit;
    EXPECT_EQ(fit.points, c.points.size()) << c.what;
    const struct {
      const char* name;
      Coefficient estimate;
      double truth;
    } coefficients[] = {{"fixed", fit.fixed, kFixed},
                        {"per byte", fit.perByte, kPerByte},
                        {"per line end", fit.perLineEnd, kPerLineEnd}};
    for (const auto& k : coefficients) {
      EXPECT_LE(k.estimate.low, k.truth) << c.what << ", " << k.name;
      EXPECT_GE(k.estimate.high, k.truth) << c.what << ", " << k.name;
      EXPECT_LE(k.estimate.low, k.estimate.value) << c.what << ", " << k.name;
      EXPECT_GE(k.estimate.high, k.estimate.value) << c.what << ", " << k.name;
      if (c.tolerance > 0) {
        EXPECT_NEAR(k.estimate.value, k.truth, c.tolerance * k.truth) << c.what << ", " << k.name;
      }
    }
    if (c.tolerance > 0) {
      EXPECT_NEAR(fit.r2, 1, 1e-12) << c.what;
    } else {
      EXPECT_GT(fit.r2, 0.99) << c.what;
    }
  }
}

TEST(FitCostModel, RefusesPointsThatCannotSeparateTheCosts) {
  std::vector<CostPoint> oneDensity;
  for (const double bytes : {1024.0, 4096.0, 16384.0, 65536.0}) {
    oneDensity.push_back({bytes, bytes / 32, kFixed + kPerByte * bytes + kPerLineEnd * bytes / 32});
  }
  const struct {
    const char* what;
    std::vector<CostPoint> points;
    const char* reason;
  } cases[] = {
      {"every size the same", Grid({4096, 4096}, 0), "every point has the same size"},
      {"one line density", oneDensity, "line ends grow in step with bytes"},
      {"the same line ends at every size",
       {{1024, 10, 400}, {2048, 10, 450}, {4096, 10, 560}, {8192, 10, 800}},
       "same number of line ends"},
      {"three points", {{1024, 10, 400}, {2048, 40, 450}, {4096, 20, 560}}, "at least 4 points"},
      {"no points", {}, "at least 4 points"},
  };
  for (const auto& c : cases) {
    const CostFitResult result = FitCostModel(c.points);
    EXPECT_FALSE(result.fit) << c.what;
    EXPECT_NE(result.refusal.find(c.reason), std::string::npos) << c.what << ": " << result.refusal;
  }
}

TEST(StudentT975, JoinsTheTableToTheExpansion) {
  // The table ends at 30 degrees of freedom (2.042); the expansion carries on just below it and
  // falls towards the normal quantile.
  EXPECT_NEAR(StudentT975(31), 2.040, 1e-3);
  EXPECT_NEAR(StudentT975(60), 2.000, 1e-3);
  EXPECT_NEAR(StudentT975(100000), 1.960, 1e-3);
}

}  // namespace
