// The "sweep" key of the run's JSON document: caches, points and fits. docs/json.md describes the
// schema.
#pragma once

#include <nlohmann/json.hpp>

#include "record/run_record.h"

// The sweep of record as a JSON object; core-cycle figures are null unless record.coreClockPerTsc
// is known. record.sweep is set.
nlohmann::ordered_json SweepJson(const RunRecord& record);
