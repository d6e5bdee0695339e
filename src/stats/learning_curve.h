// The learning curve of one measurement: its calls, each timed on its own, reduced to the median
// cost of a few spans of calls, so that the record keeps five figures per measurement instead of
// every call.
#pragma once

#include <cstdint>
#include <span>

#include "record/run_record.h"

// The spans of LearningCurve from the ticks of each call in order (perCall[0] is call 1): each the
// median of its calls, rounded to the nearest tick; none when perCall is too short for it.
LearningCurve ReduceLearningCurve(std::span<const int64_t> perCall);

// The median of one span over a routine's measurements (the rounds), ignoring those without it;
// none when no measurement has it. span is a member such as &LearningCurve::first.
std::optional<double> MedianOverRounds(std::span<const LearningCurve> curves,
                                       std::optional<int64_t> LearningCurve::*span);
