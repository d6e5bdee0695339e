// --svg with --against: the chart of a comparison between two builds measured in alternating
// fresh processes. A row per routine: both builds' figures, the change from this build to the
// other as a dot with its 95% interval on an axis of percent around zero, and the verdict, with a
// subtitle and legend that say what was measured (processes of each build, rounds in each) and
// what the whiskers are.
#pragma once

#include <string>

#include "record/run_record.h"
#include "results/comparison.h"

std::string AgainstSvg(const RunRecord& record, const Comparison& comparison);
