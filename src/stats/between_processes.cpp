// Student's t intervals over process medians: the t quantile from the regularised incomplete beta
// function, then the one-sample interval and Welch's two-sample interval on logarithms.
#include "stats/between_processes.h"

#include <cmath>
#include <vector>

namespace {

// The continued fraction of the incomplete beta function (modified Lentz), for x < (a+1)/(a+b+2).
double BetaFraction(double a, double b, double x) {
  constexpr double kTiny = 1e-300;
  double c = 1, d = 1 - (a + b) * x / (a + 1);
  d = 1 / (std::fabs(d) < kTiny ? kTiny : d);
  double h = d;
  for (int m = 1; m <= 300; ++m) {
    for (int odd = 0; odd < 2; ++odd) {
      // The even and odd terms of the fraction, one after the other.
      const double numerator = odd == 0
                                   ? m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m))
                                   : -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
      d = 1 + numerator * d;
      d = 1 / (std::fabs(d) < kTiny ? kTiny : d);
      c = 1 + numerator / c;
      if (std::fabs(c) < kTiny) c = kTiny;
      h *= d * c;
      if (odd == 1 && std::fabs(d * c - 1) < 1e-14) return h;
    }
  }
  return h;
}

// I_x(a, b), the regularised incomplete beta function, for 0 <= x <= 1.
double RegularisedBeta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                a * std::log(x) + b * std::log1p(-x));
  // The fraction converges fast on one side of the mean; the symmetry I_x(a,b) = 1 - I_1-x(b,a)
  // covers the other.
  if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
  return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// P(T <= t) for Student's t with v degrees of freedom, t >= 0.
double StudentCdf(double t, double v) {
  return 1 - 0.5 * RegularisedBeta(v / 2, 0.5, v / (v + t * t));
}

struct LogMoments {
  double mean, variance;  // of the logarithms; the variance with n - 1
};

// The mean and variance of the logarithms of values (at least 2, all above zero).
LogMoments Moments(std::span<const double> values) {
  double sum = 0;
  for (const double v : values) sum += std::log(v);
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (const double v : values) squares += (std::log(v) - mean) * (std::log(v) - mean);
  return {mean, squares / static_cast<double>(values.size() - 1)};
}

// A difference of logarithms as a change in percent.
double Percent(double logRatio) {
  return (std::exp(logRatio) - 1) * 100;
}

}  // namespace

double GeometricMean(std::span<const double> values) {
  double sum = 0;
  for (const double v : values) sum += std::log(v);
  return std::exp(sum / static_cast<double>(values.size()));
}

double StudentT975(double degrees) {
  // Bisection on the distribution function: it rises monotonically in t, and the quantile lies
  // below 1e4 for every v >= 0.1 that a pair of process sets can give.
  double low = 0, high = 1e4;
  for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
    const double mid = (low + high) / 2;
    (StudentCdf(mid, degrees) < 0.975 ? low : high) = mid;
  }
  return (low + high) / 2;
}

std::optional<MedianInterval> BetweenProcessInterval(std::span<const double> processMedians) {
  const size_t k = processMedians.size();
  if (k < 2) return std::nullopt;
  const LogMoments m = Moments(processMedians);
  const double half = StudentT975(static_cast<double>(k - 1)) * std::sqrt(m.variance / k);
  return MedianInterval{Median(processMedians), std::exp(m.mean - half), std::exp(m.mean + half)};
}

std::optional<ShiftEstimate> BetweenProcessShift(std::span<const double> before,
                                                 std::span<const double> after) {
  if (before.size() < 2 || after.size() < 2) return std::nullopt;
  const LogMoments b = Moments(before), a = Moments(after);
  const double vb = b.variance / static_cast<double>(before.size());
  const double va = a.variance / static_cast<double>(after.size());
  const double shift = a.mean - b.mean;
  if (va + vb == 0) return ShiftEstimate{Percent(shift), Percent(shift), Percent(shift)};
  // Welch-Satterthwaite: the degrees of freedom of the combined variance of the two means.
  const double degrees = (va + vb) * (va + vb) /
                         (va * va / static_cast<double>(after.size() - 1) +
                          vb * vb / static_cast<double>(before.size() - 1));
  const double half = StudentT975(degrees) * std::sqrt(va + vb);
  return ShiftEstimate{Percent(shift), Percent(shift - half), Percent(shift + half)};
}
