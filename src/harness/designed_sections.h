// The designed report's sections around the timed one (timed_section.h), in the report's order:
// the processor line, the correctness section on the built-in texts, the code sizes and, last,
// the wait for a key. Each walks the contestant list and keeps what it shows in the run record.
#pragma once

#include "record/run_record.h"

// The processor line; keeps it, the SSE level it names and the hypervisor bit in record.
void RunProcessorLine(RunRecord& record);

// Each contestant's count of built-in text A and text B (those it runs on), measured afresh, with
// the counts kept in record.contestants.
void RunCorrectnessSection(RunRecord& record);

// Each contestant's bytes of machine code, as this build measured them.
void RunCodeSizeSection();

// "Hit any key", the wait for one, and the line's end.
void RunKeyWait();
