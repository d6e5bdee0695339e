// The timed section's rows when the routines were measured in rounds (--repeat, --peers): one row
// per contestant in list order, then, with peers, one per peer, from the figures in the record;
// and the closing lines on the core clock and the run's stability.
#pragma once

#include "record/run_record.h"

// Prints every row of record's contestants and peers through PrintText.
void PrintRoundRows(const RunRecord& record);

// Prints the core clock's ratio once and one line of what was measured about the run's
// stability: unstable rows, the hypervisor bit, the calibrations, pinning and migrations; when
// the run was measured in fresh processes, then the line of PrintProcessesLine.
void PrintStabilityLines(const RunRecord& record);

// The processes of this build: how many ran and were kept, where each was pinned, and how the
// intervals were taken.
void PrintProcessesLine(const RunRecord& record);
