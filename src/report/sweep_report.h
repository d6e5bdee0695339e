// The sweep's lines in the report: the cache levels and the plan before it runs, and the table of
// its fits and its predictions of the holdout texts after.
#pragma once

#include "record/run_record.h"

// Prints the caches line and what the sweep is about to measure, and why its sizes stop short
// when they do. record.sweep is planned.
void PrintSweepPlan(const RunRecord& record);

// Prints one row per routine, regime and line shape: the fit's four costs in time-stamp ticks, and
// in core cycles when record.coreClockPerTsc is known, its r2 and a mark when r2 < kWeakFitR2;
// then one row per routine and holdout text: what the fit of its regime predicted against the
// median measured.
void PrintSweepTable(const RunRecord& record);
