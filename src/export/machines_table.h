// The table across machines (--machines) in the three formats that take it, one unit each:
// Markdown to paste into an issue, CSV for a spreadsheet (one row per routine and machine), and
// an SVG chart of the multiples side by side. The JSON formats describe one run, so they have
// none.
#pragma once

#include <string>

#include "results/machines.h"

// machines_markdown.cpp: a heading per machine and a row per routine, each cell its multiple of
// that machine's load ceiling and its GB/s with their intervals, the fastest contestant in bold.
std::string MachinesMarkdown(const MachinesTable& table);
// machines_csv.cpp: one row per routine and machine, the figures unrounded.
std::string MachinesCsv(const MachinesTable& table);
// machines_svg.cpp: a row per routine, a column per machine, each cell a dot on that column's
// axis of multiples with its whiskers, and the figures written under it.
std::string MachinesSvg(const MachinesTable& table);
