// The output files of --json, --svg and the rest, and the saved run that --compare reads. An
// output file is written whole under a temporary name beside it and renamed into place, so that
// a run that fails or is interrupted leaves the previous file or none, never a part of one.
#pragma once

#include <string>

// Whether a file can be written at path, without changing or creating anything there: its folder
// takes a new file, and a file already there is not a folder and may be written. On failure,
// reason says why, as the C library words it.
bool CanWriteFile(const std::string& path, std::string& reason);

// Replaces the file at path with text, byte for byte: written to PATH.linebench-PID.tmp, then
// renamed over path (the temporary file is removed on any failure, and by an interrupt); on
// failure, reason says why and path is as it was. A path that is a device, a pipe or a symbolic
// link (/dev/null, a FIFO) is written in place, as a rename would replace it.
bool WriteFile(const std::string& path, const std::string& text, std::string& reason);

// Reads the whole file at path into text. On failure, reason says why.
bool ReadTextFile(const std::string& path, std::string& text, std::string& reason);
