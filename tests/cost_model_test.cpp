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

// The weighted least-squares fit computed the textbook way, independently of the code's centred
// sums: the uncentred normal equations X'WX b = X'Wy over columns (1, bytes, line ends), the
// inverse by cofactors, s^2 = sum(w r^2) / (n - 3), and each half-width t * sqrt(s^2 * inv[i][i]).
struct DirectFit {
  double coefficient[3], half[3];
};
DirectFit FitDirectly(const std::vector<CostPoint>& points, double t) {
  double a[3][3] = {}, v[3] = {};
  for (const CostPoint& p : points) {
    const double w = 1 / (p.cycles * p.cycles), x[3] = {1, p.bytes, p.lineEnds};
    for (int i = 0; i < 3; ++i) {
      v[i] += w * x[i] * p.cycles;
      for (int j = 0; j < 3; ++j) a[i][j] += w * x[i] * x[j];
    }
  }
  const auto cofactor = [&](int i, int j) {
    const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
    return a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0];
  };
  const double det = a[0][0] * cofactor(0, 0) + a[0][1] * cofactor(0, 1) + a[0][2] * cofactor(0, 2);
  double inverse[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) inverse[i][j] = cofactor(j, i) / det;  // symmetric anyway
  }
  DirectFit fit;
  for (int i = 0; i < 3; ++i) {
    fit.coefficient[i] = 0;
    for (int j = 0; j < 3; ++j) fit.coefficient[i] += inverse[i][j] * v[j];
  }
  double sse = 0;
  for (const CostPoint& p : points) {
    const double r = p.cycles - fit.coefficient[0] - fit.coefficient[1] * p.bytes -
                     fit.coefficient[2] * p.lineEnds;
    sse += r * r / (p.cycles * p.cycles);
  }
  const double s2 = sse / static_cast<double>(points.size() - 3);
  for (int i = 0; i < 3; ++i) fit.half[i] = t * std::sqrt(s2 * inverse[i][i]);
  return fit;
}

TEST(FitCostModel, MatchesAnIndependentFitInItsCoefficientsAndHalfWidths) {
  // Seven measured-looking points (4 degrees of freedom: t = 2.776), bytes and line ends
  // correlated, as in a sweep, so that the intercept's variance has a cross term.
  const std::vector<CostPoint> points = {
      {1024, 128, 1420},    {1024, 32, 890},    {4096, 512, 4610},   {4096, 34, 1330},
      {16384, 2048, 19400}, {16384, 136, 3390}, {65536, 546, 11900},
  };
  const CostFitResult result = FitCostModel(points);
  ASSERT_TRUE(result.fit) << result.refusal;
  const DirectFit direct = FitDirectly(points, 2.776);
  const struct {
    const char* name;
    Coefficient got;
    int index;
  } coefficients[] = {
      {"fixed", result.fit->fixed, 0},
      {"per byte", result.fit->perByte, 1},
      {"per line end", result.fit->perLineEnd, 2},
  };
  for (const auto& k : coefficients) {
    const double value = direct.coefficient[k.index], half = direct.half[k.index];
    EXPECT_NEAR(k.got.value, value, 1e-7 * std::fabs(value) + 1e-9) << k.name;
    EXPECT_NEAR((k.got.high - k.got.low) / 2, half, 1e-7 * half) << k.name;
    EXPECT_NEAR((k.got.high + k.got.low) / 2, value, 1e-7 * std::fabs(value) + 1e-9) << k.name;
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
  // The published quantiles at the table's first, a middle and its last degrees of freedom.
  const struct {
    uint32_t dof;
    double t;
  } table[] = {{1, 12.706}, {2, 4.303}, {4, 2.776}, {10, 2.228}, {29, 2.045}, {30, 2.042}};
  for (const auto& row : table) EXPECT_DOUBLE_EQ(StudentT975(row.dof), row.t) << row.dof;
  // The table ends at 30 degrees of freedom (2.042); the expansion carries on just below it and
  // falls towards the normal quantile.
  EXPECT_NEAR(StudentT975(31), 2.040, 1e-3);
  EXPECT_NEAR(StudentT975(60), 2.000, 1e-3);
  EXPECT_NEAR(StudentT975(100000), 1.960, 1e-3);
}

}  // namespace
