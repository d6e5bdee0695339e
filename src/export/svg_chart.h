// --svg: a chart of the run's cycles per byte, one row per timed routine (a bar on a linear axis, a
// dot on a logarithmic one), the load ceiling as a line. Plain SVG 1.1 with no scripts, styles or
// fonts of its own, so any viewer shows it.
#pragma once

#include <string>

#include "record/run_record.h"

// The whole document; with the sample's error in place of the rows when it could not be used.
std::string RunRecordSvg(const RunRecord& record);
