// The command line. With no arguments the run is exactly the designed benchmark; the options only
// add to it.
#pragma once

#include <string>

struct Options {
  std::string samplePath;  // empty: the default path, with the built-in sample as fallback
};

// Parses argv into options. Returns -1 when the run should go on, or the exit code to end with at
// once: 0 after --help (usage on standard output), 2 after a usage error (on standard error).
int ParseOptions(int argc, const char* const* argv, Options& options);
