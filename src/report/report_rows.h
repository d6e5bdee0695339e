// The timed section's rows when the routines were measured in rounds (--repeat, --peers): one row
// per contestant in list order, then, with peers, one per peer, from the figures in the record;
// and the closing lines on the core clock and the run's stability.
#pragma once

#include "record/run_record.h"

// Prints every row of record's contestants and peers through PrintText.
void PrintRoundRows(const RunRecord& record);

// Prints the core clock's ratio once and one line of what was measured about the run's
// stability: unstable rows, the hypervisor bit, the calibrations, pinning and migrations.
void PrintStabilityLines(const RunRecord& record);
