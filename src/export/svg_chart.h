// --svg: a bar chart of the run's cycles per byte, one bar per timed routine, the load ceiling as
// a line. Plain SVG 1.1 with no scripts, styles or fonts of its own, so any viewer shows it.
#pragma once

#include <string>

#include "record/run_record.h"

std::string RunRecordSvg(const RunRecord& record);
