// The cost-model fit.
//
// Why the model is linear in bytes, line ends and blocks with a line end: every contestant streams
// its text in 16- or 32-byte vector steps whose cost does not depend on the bytes' values (a load,
// a compare, a movemask, a branch on the mask), so that work grows with bytes; contestants 2 to 4
// run one pass of their bit-scan loop per LF or CR found (bit scan, a check of the neighbouring
// byte, a clear), so that work grows with line ends; and each of them walks one 32-bit mask per
// 32-byte block, entering the walk only when the mask has a bit set and leaving it once, so the
// branches that enter and leave the walk cost per block that holds a line end, not per line end.
// What is left, the call, the head and the tail, is fixed. Contestant 1 adds up compares and never
// branches on the data, so its line-end and block costs should come out near zero; so should the
// load ceiling's.
//
// Where it stops holding: a branch costs what the predictor makes of it. With all lines of one
// length the mask pattern repeats and the bit-scan loop's exit is predicted, so each line end
// costs a few cycles. With random lengths, the number of set bits per mask varies and the loop's
// exit mispredicts about once per block that has bits to walk, not once per line end: at 8-byte
// lines a block holds four line ends and one flush, at 120-byte lines a block holds one line end
// or none. The third term carries that flush, so that the cost per line end stays the bit-scan
// pass alone. There is a second way in which it fails: each measurement calls the routine 2000
// times on the same text, and a modern predictor learns even a random text's branch pattern while
// the text is small enough; past that size the same shape suddenly costs more per block. So the
// cost per block of random lengths is a step in size, not a constant. The sweep fits the two shapes
// apart so that both effects show. The cache level changes the cost per byte, so each regime of
// sizes is fitted apart too; within a regime the fixed cost is the intercept of a line that may be
// far from the smallest size, and its interval says how well the points pin it down.
//
// How the fit and its intervals are formed: weighted least squares, each point weighted by
// 1 / cycles^2, so that the fit minimises relative errors. On a shared machine a disturbance
// lengthens a measurement by a share of its length, not by a number of ticks, so a 5% miss on a
// 1 MB text must count no more than a 5% miss on a 1 KiB one; unweighted, the largest texts (and
// at one size the densest lines) would decide the fit alone. The sums are taken about the weighted
// means (which keeps the normal equations well conditioned when bytes run to a million); the
// residual variance is s^2 = sum(w r^2) / (n - 4), the coefficients' covariance s^2 (X'WX)^-1, and
// each interval the estimate plus or minus Student's t at 97.5% with n - 4 degrees of freedom
// times its standard error; r2 is the weighted share of the spread explained. The centred 3x3
// matrix is inverted through its correlation matrix (each count scaled to unit spread), whose
// inverse's diagonal is each term's variance inflation: how far the other two counts explain it.
// A term the others explain 99% of (kMostVarianceInflation) is refused by name rather than fitted
// to noise. The intervals assume independent errors; the noise of a shared machine is not, so read
// them as the fit's own uncertainty, not a guarantee.
#include "stats/cost_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

// Student's t, two-sided 95%, for 1 to 30 degrees of freedom.
constexpr double kT975[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                            2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                            2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
constexpr uint32_t kTableDof = sizeof kT975 / sizeof kT975[0];

// Below this share of the counts' own size, a spread is only the rounding of the weighted means.
constexpr double kNoSpread = 1e-9;

// The model's terms: bytes, line ends and blocks with a line end, and for the fit over every shape
// the surprises too; with the intercept, one coefficient more.
constexpr size_t kMostTerms = 4;
using Terms = std::array<double, kMostTerms>;

Coefficient Interval(double value, double variance, double t) {
  const double half = t * std::sqrt(std::max(variance, 0.0));
  return {value, value - half, value + half};
}

Terms Counts(const CostPoint& p) {
  return {p.bytes, p.lineEnds, p.blocks, p.surprises};
}

// A cost at or below one tick (noise on a near-empty call) is weighted as one tick.
double Weight(const CostPoint& p) {
  const double y = std::max(p.cycles, 1.0);
  return 1 / (y * y);
}

// The weighted sums the fit is made of, about the weighted means, which keeps the normal
// equations well conditioned when bytes run to hundreds of millions. Only the first `terms`
// counts take part.
struct CentredSums {
  size_t terms = 3;
  double sw = 0, my = 0;                  // the weights' sum, the weighted mean cycles
  Terms m = {};                           // the weighted mean of each count
  double s[kMostTerms][kMostTerms] = {};  // the counts' centred cross products
  double sy[kMostTerms] = {}, syy = 0;    // each count's with cycles, and cycles' own
};

CentredSums SumAboutMeans(std::span<const CostPoint> points, size_t terms) {
  CentredSums c;
  c.terms = terms;
  for (const CostPoint& p : points) {
    const double w = Weight(p);
    const Terms x = Counts(p);
    c.sw += w;
    c.my += w * p.cycles;
    for (size_t j = 0; j < terms; ++j) c.m[j] += w * x[j];
  }
  c.my /= c.sw;
  for (double& mj : c.m) mj /= c.sw;
  for (const CostPoint& p : points) {
    const double w = Weight(p), y = p.cycles - c.my;
    Terms x = Counts(p);
    for (size_t j = 0; j < terms; ++j) x[j] -= c.m[j];
    for (size_t j = 0; j < terms; ++j) {
      for (size_t k = 0; k < terms; ++k) c.s[j][k] += w * x[j] * x[k];
      c.sy[j] += w * x[j] * y;
    }
    c.syy += w * y * y;
  }
  return c;
}

// The inverse of the counts' centred matrix, and each slope's variance inflation.
struct CountsInverse {
  double s[kMostTerms][kMostTerms];
  double inflation[kMostTerms];
};

// Whether the first three counts can be told apart through their correlations r; if not, says
// which of them follows which. The determinant and adjugate of the 3x3 correlation matrix give
// each one's variance inflation (adjugate over determinant).
bool FirstThreeApart(const double (&r)[kMostTerms][kMostTerms], std::string& refusal) {
  const double r01 = r[0][1], r02 = r[0][2], r12 = r[1][2];
  if (!(1 - r01 * r01 > 1 / kMostVarianceInflation)) {
    refusal = "line ends grow in step with bytes, so their costs cannot be told apart";
    return false;
  }
  const double det = 1 + 2 * r01 * r02 * r12 - r01 * r01 - r02 * r02 - r12 * r12;
  const double mostAdjugate = std::max({1 - r12 * r12, 1 - r02 * r02, 1 - r01 * r01});
  if (det * kMostVarianceInflation > mostAdjugate) return true;
  // The blocks are what the line ends and bytes leave unexplained; name what they follow.
  const bool withBytes = 1 - r02 * r02 <= 1 / kMostVarianceInflation;
  const bool withLineEnds = 1 - r12 * r12 <= 1 / kMostVarianceInflation;
  refusal = std::string("blocks with a line end grow in step with ") +
            (withBytes      ? "bytes"
             : withLineEnds ? "line ends"
                            : "bytes and line ends together") +
            ", so their costs cannot be told apart";
  return false;
}

// Inverts the n x n matrix a in place by Gauss-Jordan elimination with partial pivoting; false
// when a pivot vanishes. n is at most kMostTerms, and a a correlation matrix, so no scaling.
bool Invert(double (&a)[kMostTerms][kMostTerms], size_t n) {
  double inverse[kMostTerms][kMostTerms] = {};
  for (size_t j = 0; j < n; ++j) inverse[j][j] = 1;
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t row = col + 1; row < n; ++row) {
      if (std::abs(a[row][col]) > std::abs(a[pivot][col])) pivot = row;
    }
    if (!(std::abs(a[pivot][col]) > 0)) return false;
    std::swap(a[col], a[pivot]);
    std::swap(inverse[col], inverse[pivot]);
    const double scale = 1 / a[col][col];
    for (size_t k = 0; k < n; ++k) a[col][k] *= scale, inverse[col][k] *= scale;
    for (size_t row = 0; row < n; ++row) {
      if (row == col) continue;
      const double f = a[row][col];
      for (size_t k = 0; k < n; ++k)
        a[row][k] -= f * a[col][k], inverse[row][k] -= f * inverse[col][k];
    }
  }
  std::copy(&inverse[0][0], &inverse[0][0] + kMostTerms * kMostTerms, &a[0][0]);
  return true;
}

// Inverts the centred matrix through the counts' correlations (each count scaled to unit
// spread), scaled back by the spreads; the correlations' inverse's diagonal is each count's
// variance inflation. None when a count does not vary or the others explain all but
// 1 / kMostVarianceInflation of it; refusal then says which, by name.
std::optional<CountsInverse> InvertCounts(const CentredSums& c, std::string& refusal) {
  const char* const kSame[kMostTerms] = {
      "every point has the same size", "every point has the same number of line ends",
      "every point has the same number of blocks with a line end",
      "every point has the same number of surprises"};
  const size_t n = c.terms;
  for (size_t j = 0; j < n; ++j) {
    if (!(c.s[j][j] > kNoSpread * c.m[j] * c.m[j] * c.sw)) {
      refusal = kSame[j];
      return std::nullopt;
    }
  }
  double r[kMostTerms][kMostTerms] = {};
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < n; ++k) r[j][k] = c.s[j][k] / std::sqrt(c.s[j][j] * c.s[k][k]);
  }
  if (!FirstThreeApart(r, refusal)) return std::nullopt;
  if (!Invert(r, n) || (n == kMostTerms && !(r[3][3] < kMostVarianceInflation))) {
    refusal =
        "surprises grow in step with bytes, line ends and blocks, so their cost cannot be told "
        "apart";
    return std::nullopt;
  }
  CountsInverse inverse = {};
  for (size_t j = 0; j < n; ++j) {
    inverse.inflation[j] = r[j][j];
    for (size_t k = 0; k < n; ++k) inverse.s[j][k] = r[j][k] / std::sqrt(c.s[j][j] * c.s[k][k]);
  }
  return inverse;
}

}  // namespace

double StudentT975(uint32_t dof) {
  if (dof <= kTableDof) return kT975[dof == 0 ? 0 : dof - 1];
  // Past the table, the Cornish-Fisher expansion around the normal quantile; within 1e-4 here.
  const double z = 1.959964, v = dof;
  const double z3 = z * z * z, z5 = z3 * z * z;
  return z + (z3 + z) / (4 * v) + (5 * z5 + 16 * z3 + 3 * z) / (96 * v * v);
}

CostFitResult FitCostModel(std::span<const CostPoint> points, bool withSurprises) {
  const size_t n = points.size(), terms = withSurprises ? 4 : 3, parameters = terms + 1;
  if (n <= parameters) {
    return {std::nullopt, "needs at least " + std::to_string(parameters + 1) +
                              " points for an interval, has " + std::to_string(n)};
  }
  const CentredSums c = SumAboutMeans(points, terms);
  std::string refusal;
  const std::optional<CountsInverse> inverse = InvertCounts(c, refusal);
  if (!inverse) return {std::nullopt, refusal};
  const auto& sInverse = inverse->s;
  // The slopes solve the centred normal equations; the intercept puts the plane through the means.
  double slope[kMostTerms] = {};
  for (size_t j = 0; j < terms; ++j) {
    for (size_t k = 0; k < terms; ++k) slope[j] += sInverse[j][k] * c.sy[k];
  }
  double fixed = c.my;
  for (size_t j = 0; j < terms; ++j) fixed -= slope[j] * c.m[j];
  double sse = 0;
  for (const CostPoint& p : points) {
    const Terms x = Counts(p);
    double residual = p.cycles - fixed;
    for (size_t j = 0; j < terms; ++j) residual -= slope[j] * x[j];
    sse += Weight(p) * residual * residual;
  }
  const uint32_t dof = static_cast<uint32_t>(n - parameters);
  const double s2 = sse / dof;
  const double t = StudentT975(dof);
  CostFit fit;
  fit.perByte = Interval(slope[0], s2 * sInverse[0][0], t);
  fit.perLineEnd = Interval(slope[1], s2 * sInverse[1][1], t);
  fit.perBlock = Interval(slope[2], s2 * sInverse[2][2], t);
  if (withSurprises) {
    fit.perSurprise = Interval(slope[3], s2 * sInverse[3][3], t);
    fit.surprisesInflation = inverse->inflation[3];
  }
  // Var(fixed) = s^2 (1 / sum(w) + m' S^-1 m), m the weighted means of the counts.
  double quadratic = 0;
  for (size_t j = 0; j < terms; ++j) {
    for (size_t k = 0; k < terms; ++k) quadratic += c.m[j] * sInverse[j][k] * c.m[k];
  }
  fit.fixed = Interval(fixed, s2 * (1.0 / c.sw + quadratic), t);
  // All cycles equal: the plane through them explains all there is.
  fit.r2 = c.syy > 0 ? 1 - sse / c.syy : 1;
  fit.points = static_cast<uint32_t>(n);
  fit.varianceInflation = {inverse->inflation[0], inverse->inflation[1], inverse->inflation[2]};
  return {fit, ""};
}
