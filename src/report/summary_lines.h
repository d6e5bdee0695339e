// The summary on the console, after the closing lines of a run in rounds: the fastest contestant
// first, then the others, then the peers (see SummaryLines).
#pragma once

#include "results/summary.h"

// Prints the summary's lines with CR LF line ends and the section's lone LF after them.
void PrintSummary(const RunSummary& summary);
