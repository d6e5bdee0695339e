// The sweep's cost model: cycles per call = fixed + a * bytes + b * line ends + c * blocks with a
// line end (+ d * surprises, for the fit over every line shape), fitted by least squares (of
// relative errors) with an intercept, with a 95% interval for each coefficient and the variance
// inflation of each term.
#pragma once

#include <span>
#include <string>

#include "record/sweep_record.h"

struct CostPoint {
  double bytes, lineEnds, blocks, cycles;  // blocks: the text's blocks with a line end
  double surprises = 0;                    // the walks' branches the model predictor misses
};

struct CostFitResult {
  std::optional<CostFit> fit;  // none when the points cannot separate the four costs
  std::string refusal;         // why, when there is no fit
};

// Above this variance inflation a term is taken as a sum of the others: its cost cannot be told
// apart from theirs. 1 / (1 - R^2) with R^2 the share of the term's spread that the other terms
// explain, so 100 stands for R^2 = 0.99, where a slope's interval is ten times as wide as with
// counts that vary apart. The sweep's texts of one line shape at three mean lengths stay under
// 15; a shape of one length distribution (the real lengths) has line ends and blocks in a fixed
// share of its bytes at every size, 10^3 to 10^5 here, and its slopes would be noise.
constexpr double kMostVarianceInflation = 100;

// Fits the model to points. Needs at least 5 points (one degree of freedom for the intervals),
// more than one size, more than one count of line ends and of blocks, and no term that the other
// two (with the intercept) explain up to a variance inflation of kMostVarianceInflation; otherwise
// it refuses with a reason that names the terms instead of dividing by zero.
// withSurprises adds the fourth count, the surprises (measure/sweep_texts.h): then 6 points at
// least, and a surprise count that the other three do not explain.
CostFitResult FitCostModel(std::span<const CostPoint> points, bool withSurprises = false);

// The two-sided 95% quantile of Student's t with `dof` degrees of freedom (dof >= 1).
double StudentT975(uint32_t dof);
