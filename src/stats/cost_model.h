// The sweep's cost model: cycles per call = fixed + a * bytes + b * line ends, fitted by least
// squares (of relative errors) with an intercept, with a 95% interval for each coefficient.
#pragma once

#include <span>
#include <string>

#include "record/sweep_record.h"

struct CostPoint {
  double bytes, lineEnds, cycles;
};

struct CostFitResult {
  std::optional<CostFit> fit;  // none when the points cannot separate the three costs
  std::string refusal;         // why, when there is no fit
};

// Fits the model to points. Needs at least 4 points (one degree of freedom for the intervals),
// more than one size, and line ends that do not grow in step with bytes; otherwise it refuses with
// a reason instead of dividing by zero.
CostFitResult FitCostModel(std::span<const CostPoint> points);

// The two-sided 95% quantile of Student's t with `dof` degrees of freedom (dof >= 1).
double StudentT975(uint32_t dof);
