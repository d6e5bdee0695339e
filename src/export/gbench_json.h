// --gbench-json: the run in the JSON shape of Google Benchmark's --benchmark_out, so that the
// tools that read that library's output (its own compare script, the dashboards and trackers
// built on it) read linebench's results. Each measurement of a routine is one repetition of a
// benchmark named after the routine, with the designed calls as its iterations; a run in rounds
// adds the mean, median, standard deviation and coefficient of variation of its repetitions.
#pragma once

#include <string>

#include "record/run_record.h"

// The whole document; date is the context's date (ISO 8601), as GbenchDateNow gives it.
std::string RunRecordGbenchJson(const RunRecord& record, const std::string& date);

// Now, in UTC, as "2026-05-01T09:30:00+00:00".
std::string GbenchDateNow();
