// A saved --json run read back: the one reader of the JSON that export/json_output.h writes.
#pragma once

#include <optional>
#include <string>

#include "results/comparison.h"

// Reads a --json file's text. None when it is not JSON, not a linebench run of schema
// linebench-run-2, or timed nothing; error then says which, for the user.
std::optional<SavedRun> ReadSavedRun(const std::string& text, std::string& error);

// The same for the file at path, read whole; error also says when the file cannot be read.
std::optional<SavedRun> ReadSavedRunFile(const std::string& path, std::string& error);
