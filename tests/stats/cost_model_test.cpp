// The cost-model fit: synthetic points with known coefficients, the fit and its half-widths against
// an independent solution of the uncentred weighted normal equations, and its refusals.
#include "stats/cost_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kFixed = 300, kPerByte = 0.05, kPerLineEnd = 1.5, kPerBlock = 12;

// A sweep-like grid: sizes at four line densities, each with its own share of blocks holding a
// line end, cost from the known model times 1 + noise times a deterministic value in [-1, 1]
// (errors of one relative spread, as the fit assumes).
std::vector<CostPoint> Grid(std::vector<double> sizes, double noise) {
  const struct {
    double lineEnds, blocks;  // per byte
  } densities[] = {
      {1.0 / 8, 1.0 / 32}, {1.0 / 32, 1.0 / 48}, {1.0 / 120, 1.0 / 130}, {1.0 / 16, 1.0 / 40}};
  std::vector<CostPoint> points;
  uint32_t state = 12345;
  for (const double bytes : sizes) {
    for (const auto& d : densities) {
      state = state * 1103515245u + 12345u;
      const double jitter = (static_cast<double>(state >> 8) / (1u << 24)) * 2 - 1;
      const double lineEnds = std::floor(bytes * d.lineEnds), blocks = std::floor(bytes * d.blocks);
      const double cycles = kFixed + kPerByte * bytes + kPerLineEnd * lineEnds + kPerBlock * blocks;
      points.push_back({bytes, lineEnds, blocks, cycles * (1 + noise * jitter)});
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
       Grid({50331648, 82000000, 134217728}, 0.02), 0},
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
                        {"per line end", fit.perLineEnd, kPerLineEnd},
                        {"per block", fit.perBlock, kPerBlock}};
    for (const auto& k : coefficients) {
      // With exact points the interval is a point: the 32-bit build's x87 rounding may leave it
      // an ulp off the truth, which is no fault of the fit.
      const double slack = 1e-12 * std::fabs(k.truth);
      EXPECT_LE(k.estimate.low, k.truth + slack) << c.what << ", " << k.name;
      EXPECT_GE(k.estimate.high, k.truth - slack) << c.what << ", " << k.name;
      EXPECT_LE(k.estimate.low, k.estimate.value) << c.what << ", " << k.name;
      EXPECT_GE(k.estimate.high, k.estimate.value) << c.what << ", " << k.name;
      if (c.tolerance > 0) {
        EXPECT_NEAR(k.estimate.value, k.truth, c.tolerance * k.truth) << c.what << ", " << k.name;
      }
    }
    for (const double inflation : {fit.varianceInflation.bytes, fit.varianceInflation.lineEnds,
                                   fit.varianceInflation.blocks}) {
      EXPECT_GE(inflation, 1) << c.what;
    }
    if (c.tolerance > 0) {
      EXPECT_NEAR(fit.r2, 1, 1e-12) << c.what;
    } else {
      EXPECT_GT(fit.r2, 0.99) << c.what;
    }
  }
}

// The same fit by another road: the uncentred 4x4 weighted normal equations X'WX, with a column of
// ones for the intercept, inverted by Gauss-Jordan elimination in long double. The coefficients are
// (X'WX)^-1 X'Wy, their variances s^2 diag((X'WX)^-1) with s^2 = sum(w r^2) / (n - 4), and a
// slope's variance inflation is its diagonal entry times its centred weighted spread.
struct Independent {
  long double coefficient[4], half[4], inflation[3];
};
Independent SolveDirectly(const std::vector<CostPoint>& points, long double t) {
  long double a[4][8] = {};
  long double xwy[4] = {};
  for (const CostPoint& p : points) {
    const long double w = 1.0L / (static_cast<long double>(p.cycles) * p.cycles);
    const long double x[4] = {1, p.bytes, p.lineEnds, p.blocks};
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) a[j][k] += w * x[j] * x[k];
      xwy[j] += w * x[j] * p.cycles;
    }
  }
  for (int j = 0; j < 4; ++j) a[j][4 + j] = 1;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 4; ++row) {
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    }
    for (int k = 0; k < 8; ++k) std::swap(a[col][k], a[pivot][k]);
    const long double d = a[col][col];
    for (int k = 0; k < 8; ++k) a[col][k] /= d;
    for (int row = 0; row < 4; ++row) {
      if (row == col) continue;
      const long double f = a[row][col];
      for (int k = 0; k < 8; ++k) a[row][k] -= f * a[col][k];
    }
  }
  Independent out = {};
  for (int j = 0; j < 4; ++j) {
    for (int k = 0; k < 4; ++k) out.coefficient[j] += a[j][4 + k] * xwy[k];
  }
  long double sse = 0, sw = 0, mean[4] = {};
  for (const CostPoint& p : points) {
    const long double w = 1.0L / (static_cast<long double>(p.cycles) * p.cycles);
    const long double x[4] = {1, p.bytes, p.lineEnds, p.blocks};
    long double r = p.cycles;
    for (int j = 0; j < 4; ++j) r -= out.coefficient[j] * x[j], mean[j] += w * x[j];
    sse += w * r * r;
    sw += w;
  }
  const long double s2 = sse / (points.size() - 4);
  for (int j = 0; j < 4; ++j) out.half[j] = t * std::sqrt(s2 * a[j][4 + j]);
  for (int j = 1; j < 4; ++j) {
    long double spread = 0;
    for (const CostPoint& p : points) {
      const long double x[4] = {1, p.bytes, p.lineEnds, p.blocks};
      const long double d = x[j] - mean[j] / sw;
      spread += d * d / (static_cast<long double>(p.cycles) * p.cycles);
    }
    out.inflation[j - 1] = a[j][4 + j] * spread;
  }
  return out;
}

TEST(FitCostModel, AgreesWithTheUncentredNormalEquationsOnASmallFixture) {
  // Seven texts, as a regime of a sweep gives them: three sizes, line ends and blocks that move
  // apart, cycles with a few percent of scatter.
  const std::vector<CostPoint> points = {
      {1000, 125, 31, 900},      {1000, 31, 20, 520},       {4000, 500, 125, 3300},
      {4000, 33, 30, 1250},      {16000, 2000, 500, 14100}, {16000, 133, 120, 4500},
      {16000, 1000, 400, 10900},
  };
  const CostFitResult result = FitCostModel(points);
  ASSERT_TRUE(result.fit) << result.refusal;
  const CostFit& fit = *result.fit;
  const Independent direct = SolveDirectly(points, 3.182L);  // Student's t, 3 degrees of freedom
  const Coefficient* fitted[4] = {&fit.fixed, &fit.perByte, &fit.perLineEnd, &fit.perBlock};
  const char* names[4] = {"fixed", "per byte", "per line end", "per block"};
  for (int j = 0; j < 4; ++j) {
    const double value = static_cast<double>(direct.coefficient[j]);
    const double half = static_cast<double>(direct.half[j]);
    EXPECT_NEAR(fitted[j]->value, value, 1e-9 * std::fabs(value) + 1e-12) << names[j];
    EXPECT_NEAR((fitted[j]->high - fitted[j]->low) / 2, half, 1e-7 * half) << names[j];
    EXPECT_NEAR((fitted[j]->high + fitted[j]->low) / 2, value, 1e-7 * half) << names[j];
  }
  const double inflation[3] = {fit.varianceInflation.bytes, fit.varianceInflation.lineEnds,
                               fit.varianceInflation.blocks};
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(inflation[j], static_cast<double>(direct.inflation[j]),
                1e-7 * static_cast<double>(direct.inflation[j]))
        << names[j + 1];
  }
}

TEST(FitCostModel, RefusesPointsThatCannotSeparateTheCosts) {
  // Points from the model at the given counts, so that only their layout can be at fault.
  const auto at = [](std::vector<std::array<double, 3>> counts) {
    std::vector<CostPoint> points;
    for (const auto& [bytes, lineEnds, blocks] : counts) {
      points.push_back({bytes, lineEnds, blocks,
                        kFixed + kPerByte * bytes + kPerLineEnd * lineEnds + kPerBlock * blocks});
    }
    return points;
  };
  const struct {
    const char* what;
    std::vector<CostPoint> points;
    const char* reason;
  } cases[] = {
      {"every size the same", Grid({4096, 4096}, 0), "every point has the same size"},
      {"one line density",
       at({{1024, 32, 20}, {4096, 128, 60}, {16384, 512, 100}, {65536, 2048, 900}, {2048, 64, 7}}),
       "line ends grow in step with bytes"},
      {"the same line ends at every size",
       at({{1024, 10, 5}, {2048, 10, 7}, {4096, 10, 9}, {8192, 10, 3}, {9000, 10, 4}}),
       "same number of line ends"},
      {"the same blocks at every size",
       at({{1024, 10, 5}, {2048, 30, 5}, {4096, 20, 5}, {8192, 90, 5}, {9000, 70, 5}}),
       "same number of blocks with a line end"},
      {"lines of 32 bytes or more: a block per line end",
       at({{1024, 32, 32}, {4096, 34, 34}, {4096, 128, 128}, {16384, 137, 137}, {65536, 546, 546}}),
       "blocks with a line end grow in step with line ends"},
      {"lines of 8 bytes or fewer: every block holds a line end",
       at({{1024, 128, 32},
           {4096, 512, 128},
           {4096, 1024, 128},
           {16384, 2048, 512},
           {65536, 16384, 2048}}),
       "blocks with a line end grow in step with bytes"},
      {"blocks a sum of the other two",
       at({{1024, 128, 80},
           {4096, 100, 114},
           {4096, 1024, 576},
           {16384, 300, 406},
           {65536, 900, 1474}}),
       "grow in step with bytes and line ends together"},
      {"one length distribution: line ends and blocks a near-fixed share of the bytes",
       at({{1000, 23, 22}, {2000, 45, 45}, {4000, 91, 88}, {8000, 182, 178}, {16000, 364, 355}}),
       "grow in step with"},
      {"four points", at({{1024, 10, 5}, {2048, 40, 7}, {4096, 20, 9}, {8192, 90, 3}}),
       "at least 5 points"},
      {"no points", {}, "at least 5 points"},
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
