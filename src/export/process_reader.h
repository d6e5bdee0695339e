// The record a child process hands back, read from the --json file it wrote: the reader that
// measure/processes.h is given, so that measuring needs no JSON of its own.
#pragma once

#include <string>

#include "record/run_record.h"

// Reads a linebench-run-2 document into process: build, sample size, pinning, calibrations,
// rounds and every routine's measurements. False, with reason for the user, when the text is not
// JSON, not a linebench run of that schema, or not the shape this version writes.
bool ReadProcessRecord(const std::string& text, ProcessRecord& process, std::string& reason);
