// --svg with --sweep: the sweep as two charts in one SVG. Above, cycles per byte against text size
// on a logarithmic axis, one line per routine, one panel per mean line length, random lengths
// solid and fixed lengths dashed, the cache sizes as vertical marks. Below, each routine's fitted
// cost per line end per cache regime, fixed and random lengths side by side, with 95% intervals.
#pragma once

#include <string>

#include "record/run_record.h"

// The charts of record.sweep (which is set), as plain SVG 1.1.
std::string SweepSvg(const RunRecord& record);
