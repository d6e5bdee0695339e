// The output files of --json and --svg, and the saved run that --compare reads, written with the
// standard library alone so that the same code serves every platform.
#pragma once

#include <string>

// Whether path can be opened for writing, without changing what it holds (a missing file is
// created empty). On failure, reason says why, as the C library words it.
bool CanWriteFile(const std::string& path, std::string& reason);

// Replaces the file's contents with text, byte for byte. On failure, reason says why.
bool WriteFile(const std::string& path, const std::string& text, std::string& reason);

// Reads the whole file at path into text. On failure, reason says why.
bool ReadTextFile(const std::string& path, std::string& text, std::string& reason);
