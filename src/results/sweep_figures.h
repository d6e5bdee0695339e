// The sweep's plan as text, for the report and the files alike: the cache levels, sizes, and the
// distinct text sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/run_record.h"

// The cache levels as one line without a line end, e.g. "L1 data 32 KiB (64-byte lines, shared by
// 1), L2 unified 512 KiB (...)"; "none reported" for none.
std::string CacheLevelsText(const std::vector<CacheRecord>& caches);

// A byte count as the sweep prints sizes: "32 KiB", "32 MiB" when exact, else the plain count.
std::string BytesText(uint64_t bytes);

// The distinct sizes of the sweep's texts, smallest first.
std::vector<uint32_t> TextSizes(const SweepRecord& sweep);
