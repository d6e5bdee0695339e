// The timed section's rows when the routines were measured in rounds (--repeat, --peers,
// --unseen, --processes, --against): a table of at most kRowColumns columns, one line per routine
// (and with --unseen one more for its text counted once) with the figures a reader compares, a
// legend that says what each column and mark is, and the closing lines on the core clock and the
// run's stability. The rest of every figure goes to the JSON, CSV and Markdown.
#pragma once

#include <string>

#include "record/run_record.h"
#include "results/comparison.h"

// The width no line of the rows or their legend goes past: a terminal's, with room to spare.
constexpr size_t kRowColumns = 100;

// The rows and their legend as text with CR LF line ends: contestants in list order, then, with
// peers, the peers; with a comparison (--compare, --against) each row's verdict.
std::string RoundRowsText(const RunRecord& record, const Comparison* comparison = nullptr);
// Prints RoundRowsText through PrintText.
void PrintRoundRows(const RunRecord& record, const Comparison* comparison = nullptr);

// Prints the core clock's ratio once and one line of what was measured about the run's
// stability: unstable rows, the hypervisor bit, the calibrations, pinning and migrations; when
// the run was measured in fresh processes, then the line of PrintProcessesLine.
void PrintStabilityLines(const RunRecord& record);

// The processes of this build: how many ran and were kept, where each was pinned, and how the
// intervals were taken.
void PrintProcessesLine(const RunRecord& record);

// text broken at blanks into lines of at most width characters, each ending in CR LF; the lines
// after the first start with indent blanks. A word longer than a line stands alone on its own.
std::string WrapText(const std::string& text, size_t width, size_t indent = 0);
