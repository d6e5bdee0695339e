// The sweep's lines in the report: the cache levels and the plan before it runs, and the table of
// its fits after.
#pragma once

#include <string>
#include <vector>

#include "results/run_record.h"

// The cache levels as one line without a line end, e.g. "L1 data 32 KiB (64-byte lines, shared by
// 1), L2 unified 512 KiB (...)"; "none reported" for none.
std::string CacheLevelsText(const std::vector<CacheRecord>& caches);

// A byte count as the sweep prints sizes: "32 KiB", "32 MiB" when exact, else the plain count.
std::string BytesText(uint64_t bytes);

// The distinct sizes of the sweep's texts, smallest first.
std::vector<uint32_t> TextSizes(const SweepRecord& sweep);

// Prints the caches line and what the sweep is about to measure. record.sweep is planned.
void PrintSweepPlan(const RunRecord& record);

// Prints one row per routine, regime and line shape: the fit's three costs in time-stamp ticks, and
// in core cycles when record.coreClockPerTsc is known, its r2 and a mark when r2 < kWeakFitR2.
void PrintSweepTable(const RunRecord& record);
