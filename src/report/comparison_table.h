// The --compare table, printed after the report.
#pragma once

#include "results/comparison.h"

// The table, after the report, through PrintText.
void PrintComparison(const Comparison& comparison);
