// The lines of --predict: the sample's counts, the regime and fits used, where its size lies, and
// each routine's predicted cost per call in ticks, nanoseconds and GB/s with the fit's interval.
#pragma once

#include "results/prediction.h"

void PrintPrediction(const Prediction& prediction);
