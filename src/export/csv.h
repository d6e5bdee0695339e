// --csv: the run as comma-separated values (RFC 4180: a header row, CR LF line ends, a field
// quoted when it holds a comma, a quote, a line end or blanks at an end, its quotes doubled), for
// a spreadsheet or a script. A timed run gives one row per routine; a sweep one row per point
// and one per fit in the same table, told apart by its first column. Numbers are unrounded; an
// empty field is a figure the run does not have. README lists the columns.
#pragma once

#include <string>

#include "record/run_record.h"
#include "results/comparison.h"

// One field as it stands in a row: quoted when it must be, as UTF-8.
std::string CsvField(const std::string& text);

// The whole document; with a comparison (--compare, --against), each routine's row ends with its
// change, interval, verdict and sentence.
// At a cache edge, the in_level_ columns of the comparison inside the level below follow.
std::string RunRecordCsv(const RunRecord& record, const Comparison* comparison = nullptr,
                         const Comparison* inLevel = nullptr);
