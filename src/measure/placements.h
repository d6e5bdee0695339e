// Placements that no build owns: a run in rounds draws, at random, which copy of each routine it
// runs (counters/placements.h; the peers' kPeersPlaced) and where in its page the sample starts,
// so that the addresses of a routine's code and of its data are a draw of each process and not a
// property of the build it came from. The draw is recorded with the run; the designed run, which
// draws nothing, keeps every routine's own placement and the sample's designed start.
#pragma once

#include <cstdint>

#include "measure/rounds.h"
#include "record/run_record.h"

// Draws from seed a placement for every routine of record that runs here, each on its own, and an
// offset in the page for the sample (a multiple of 16, the alignment the designed sample keeps);
// moves the loaded sample there and records both (RoutineRecord::placement, sampleAddressMod4096).
void DrawPlacements(RunRecord& record, uint32_t seed);

// A seed that differs from process to process and from run to run: the monotonic clock mixed with
// the process's number. Never 0.
uint32_t PlacementSeed();

// The routine r at placement `placement` (0: the list's own), in the form RoundRoutine calls.
RoundRoutine PlacedRoutine(uint32_t recordIndex, uint32_t placement);
