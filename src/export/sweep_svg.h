// --svg with --sweep: the sweep as two charts in one SVG, under one legend of the routines' colours
// that flows onto as many lines as they need. Above, cycles per byte against text size on a
// logarithmic axis, one line per routine, one panel per mean line length, random lengths solid and
// fixed lengths dashed, every cache level inside the sizes as a vertical mark. Below, one row per
// routine and one column per cache regime: its fitted cost per line end, a dot for fixed lengths
// and a ring for random ones, with 95% intervals; a cost fitted below zero is not drawn.
#pragma once

#include <string>

#include "record/run_record.h"

// The charts of record.sweep (which is set), as plain SVG 1.1.
std::string SweepSvg(const RunRecord& record);
