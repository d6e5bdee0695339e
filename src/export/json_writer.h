// --json: the writer of the run record as a JSON document (schema linebench-run-2), for tools and
// for --compare, which reads it back with record/saved_run_reader.h. docs/json.md describes the
// schema.
#pragma once

#include <string>

#include "record/run_record.h"
#include "results/comparison.h"

// The whole record, indented, ending in a line end; with the comparison when one was asked for,
// and at a cache edge the comparison inside the level below ("inLevelComparison").
std::string RunRecordJson(const RunRecord& record, const Comparison* comparison = nullptr,
                          const Comparison* inLevel = nullptr);
