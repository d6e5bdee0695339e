// The sweep: every contestant (and, with peers, every peer that runs here) on generated texts of
// many sizes and line shapes, in interleaved rounds, then a cost model fitted per routine, line
// shape and cache regime. Nothing here prints; the figures go into record.sweep.
#pragma once

#include <cstdint>

#include "record/run_record.h"

// Plans the sweep into record.sweep: this processor's cache levels, the routines (the record's
// contestants, then its peers that run here), the texts and the regimes. Measures nothing.
// record.repeat, the rounds, is at least kSweepMinRounds (record/sweep_record.h).
void StartSweep(RunRecord& record);

// Measures the planned sweep and fits it. Each round visits every text, written into SampleBuffer
// with SampleSize set to its size and every byte after it zero, as the loader leaves a sample, and
// measures every routine on it once (a slow peer with the calls of its time budget on that text);
// the text order is shuffled and the routine order rotated from round to round. Needs StartSweep
// and an allocated SampleBuffer; leaves the buffer's bytes and SampleSize as it found them.
void RunSweep(RunRecord& record);
