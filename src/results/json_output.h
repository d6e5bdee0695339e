// --json: the run record as a JSON document, for tools. README describes the schema.
#pragma once

#include <string>

#include "results/run_record.h"

// The whole record, indented, ending in a line end.
std::string RunRecordJson(const RunRecord& record);
