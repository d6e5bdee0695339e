// The internal fault hook of the process tests (--process-fault, docs/developing.md): a child
// process that fails in the way a test asks, so that the parent's handling of each failure can be
// seen without a broken build.
#pragma once

#include "cli/options.h"

// Nothing without --process-fault. With it, this process fails as asked, before it prints
// anything: it exits with 1 ("exit"), dies of a kill ("kill"), writes garbage for each of its
// output files and exits with 0 ("garbage"), or hangs ("hang"). Nothing in a serving child
// (--serve-rounds), which shows the fault at its first round.
void ShowProcessFault(const RunPlan& plan);
