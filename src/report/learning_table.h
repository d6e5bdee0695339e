// The table under the rows of a run in rounds: what every call timed on its own showed, the cost of
// a routine's first call, of calls 2 to 10 and of the last 1000, and with --unseen the figure of
// texts no call had counted before beside the designed one.
#pragma once

#include <string>

#include "record/run_record.h"

// The table: one line per timed routine (contestants, then peers) in kilocycles, medians over the
// rounds of each span's median, under a heading that says what each column is of; empty when no
// routine has a learning curve.
std::string LearningTableText(const RunRecord& record);

// Prints one line per timed routine (contestants, then peers) through PrintText, in kilocycles:
// medians over the rounds of each span's median; nothing when no routine has a learning curve.
void PrintLearningTable(const RunRecord& record);
