// The summary on the console, after the closing lines of a run in rounds: the fastest contestant
// first, then the others, then the peers, and with --unseen the same on a text counted once (see
// RunSummaryLines).
#pragma once

#include "results/summary.h"

// Prints record's summary lines with CR LF line ends and the section's lone LF after them; nothing
// for a run without a summary.
void PrintSummary(const RunRecord& record);
