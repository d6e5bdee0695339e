// The JSON of a run measured in fresh processes: every process of both builds with its own
// rounds, written under the document's "processes" key, and read back for --compare.
#pragma once

#include <nlohmann/json.hpp>

#include "record/run_record.h"
#include "results/comparison.h"

// The "processes" array: one object per process started, in the order they ran; empty for a run
// measured in its own process.
nlohmann::ordered_json ProcessesJson(const RunRecord& record);

// A routine's placement as every record writes it: {"index", "addressMod4096"}, or null for a run
// that kept the designed placement.
nlohmann::ordered_json PlacementJson(const std::optional<PlacementRecord>& placement);

// Fills the process medians of run's routines, and its process count, from a saved document's
// "processes" array (this build's kept processes); leaves run as it is when the document has
// none. Throws nlohmann::json::exception on a bad shape.
void ReadProcessMedians(const nlohmann::json& document, SavedRun& run);
