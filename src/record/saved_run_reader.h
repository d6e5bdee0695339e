// Saved linebench-run-2 documents read back, apart from the writers in export/: the --json file
// of an earlier run for --compare, and the record a child process wrote for --processes and
// --against. One schema check serves both readers, and every refusal is worded here, once.
#pragma once

#include <optional>
#include <string>

#include "record/run_record.h"
#include "record/saved_run.h"

// Reads a --json file's text for --compare: the build's and the sample's facts, each timed
// routine's rounds and, measured in processes, its process medians. None when the text is not a
// linebench-run-2 run of one sample or not the shape this version writes; error then says which.
std::optional<SavedRun> ReadSavedRun(const std::string& text, std::string& error);

// The same for the file at path, read whole; error also says when the file cannot be read.
std::optional<SavedRun> ReadSavedRunFile(const std::string& path, std::string& error);

// Reads a child process's record into process: build, sample size, pinning, calibrations, rounds
// and every routine's measurements. False, with reason, on the same faults as ReadSavedRun, in
// the same words.
bool ReadProcessRecord(const std::string& text, ProcessRecord& process, std::string& reason);
