// The timed section's rows when the routines were measured in rounds (--repeat, --peers): one row
// per contestant in list order, then, with peers, one per peer, from the figures in the record.
#pragma once

#include "results/run_record.h"

// Prints every row of record's contestants and peers through PrintText.
void PrintRoundRows(const RunRecord& record);
