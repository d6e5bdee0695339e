// The cost-model fit.
//
// Why the model is linear in bytes and line ends: every contestant streams its text in 16- or
// 32-byte vector steps whose cost does not depend on the bytes' values (a load, a compare, a
// movemask, a branch on the mask), so that work grows with bytes; and contestants 2 to 4 run one
// pass of their bit-scan loop per LF or CR found (bit scan, a check of the neighbouring byte, a
// clear), so that work grows with line ends. What is left, the call, the head and the tail, is
// fixed. Contestant 1 adds up compares and never branches on the data, so its line-end cost
// should come out near zero; so should the load ceiling's.
//
// Where it stops holding: a branch costs what the predictor makes of it. With all lines of one
// length the mask pattern repeats and the bit-scan loop's exit is predicted, so each line end
// costs a few cycles. With random lengths, the number of set bits per mask varies and the loop's
// exit mispredicts, so a line end costs a share of a pipeline flush; that share depends on how
// many line ends a block holds (at 8-byte lines nearly every block has some, at 120-byte lines
// most have none), so the cost per line end is not a constant and the straight line fits less
// well. There is a second way in which it fails: each measurement calls the routine 2000 times on
// the same text, and a modern predictor learns even a random text's branch pattern while the text
// is small enough; past that size the same shape suddenly costs more per line end. So the cost per
// line end of random lengths is a step in size, not a constant. The sweep fits the two shapes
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
// residual variance is s^2 = sum(w r^2) / (n - 3), the coefficients' covariance s^2 (X'WX)^-1, and
// each interval the estimate plus or minus Student's t at 97.5% with n - 3 degrees of freedom
// times its standard error; r2 is the weighted share of the spread explained. The intervals
// assume independent errors; the noise of a shared machine is not, so read them as the fit's own
// uncertainty, not a guarantee.
#include "stats/cost_model.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Student's t, two-sided 95%, for 1 to 30 degrees of freedom.
constexpr double kT975[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                            2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                            2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
constexpr uint32_t kTableDof = sizeof kT975 / sizeof kT975[0];

// Below this share of the product of the two spreads, bytes and line ends are taken as collinear.
constexpr double kCollinear = 1e-9;

Coefficient Interval(double value, double variance, double t) {
  const double half = t * std::sqrt(std::max(variance, 0.0));
  return {value, value - half, value + half};
}

}  // namespace

double StudentT975(uint32_t dof) {
  if (dof <= kTableDof) return kT975[dof == 0 ? 0 : dof - 1];
  // Past the table, the Cornish-Fisher expansion around the normal quantile; within 1e-4 here.
  const double z = 1.959964, v = dof;
  const double z3 = z * z * z, z5 = z3 * z * z;
  return z + (z3 + z) / (4 * v) + (5 * z5 + 16 * z3 + 3 * z) / (96 * v * v);
}

CostFitResult FitCostModel(std::span<const CostPoint> points) {
  const size_t n = points.size();
  if (n < 4) {
    return {std::nullopt, "needs at least 4 points for an interval, has " + std::to_string(n)};
  }
  // x: bytes, z: line ends, y: cycles. A cost at or below one tick (noise on a near-empty call)
  // is weighted as one tick.
  const auto weight = [](const CostPoint& p) {
    const double y = std::max(p.cycles, 1.0);
    return 1 / (y * y);
  };
  double sw = 0, mx = 0, mz = 0, my = 0;
  for (const CostPoint& p : points) {
    const double w = weight(p);
    sw += w;
    mx += w * p.bytes;
    mz += w * p.lineEnds;
    my += w * p.cycles;
  }
  mx /= sw;
  mz /= sw;
  my /= sw;
  double sxx = 0, szz = 0, sxz = 0, sxy = 0, szy = 0, syy = 0;
  for (const CostPoint& p : points) {
    const double w = weight(p);
    const double x = p.bytes - mx, z = p.lineEnds - mz, y = p.cycles - my;
    sxx += w * x * x;
    szz += w * z * z;
    sxz += w * x * z;
    sxy += w * x * y;
    szy += w * z * y;
    syy += w * y * y;
  }
  // A spread that is only the rounding of the weighted means is no spread: compare it with the
  // counts' own size.
  if (!(sxx > kCollinear * mx * mx * sw)) return {std::nullopt, "every point has the same size"};
  if (!(szz > kCollinear * mz * mz * sw)) {
    return {std::nullopt, "every point has the same number of line ends"};
  }
  const double det = sxx * szz - sxz * sxz;
  if (!(det > kCollinear * sxx * szz)) {
    return {std::nullopt, "line ends grow in step with bytes, so their costs cannot be told apart"};
  }
  // The slopes solve the centred 2x2 normal equations; the intercept puts the plane through the
  // means.
  const double a = (szz * sxy - sxz * szy) / det;
  const double b = (sxx * szy - sxz * sxy) / det;
  const double c = my - a * mx - b * mz;
  double sse = 0;
  for (const CostPoint& p : points) {
    const double residual = p.cycles - (c + a * p.bytes + b * p.lineEnds);
    sse += weight(p) * residual * residual;
  }
  const uint32_t dof = static_cast<uint32_t>(n - 3);
  const double s2 = sse / dof;
  const double t = StudentT975(dof);
  CostFit fit;
  fit.perByte = Interval(a, s2 * szz / det, t);
  fit.perLineEnd = Interval(b, s2 * sxx / det, t);
  // Var(c) = s^2 (1 / sum(w) + m' S^-1 m) with m the weighted means of the two counts and S the
  // centred weighted matrix.
  const double quadratic = (mx * mx * szz - 2 * mx * mz * sxz + mz * mz * sxx) / det;
  fit.fixed = Interval(c, s2 * (1.0 / sw + quadratic), t);
  // All cycles equal: the plane through them explains all there is.
  fit.r2 = syy > 0 ? 1 - sse / syy : 1;
  fit.points = static_cast<uint32_t>(n);
  return {fit, ""};
}
