// The --compare table, printed after the report.
#pragma once

#include "results/comparison.h"

// The table, after the report, through PrintText.
void PrintComparison(const Comparison& comparison);

// Every size's table in order: at a cache edge the note first, then the table inside the level
// below (or why that size cannot be compared), then the whole sample's, each headed by its size.
void PrintComparisons(const Comparisons& comparisons);
