// The contestant list: one row per contestant, in report order, carrying everything the three
// sections print about it. Every section walks this list; nothing reaches around it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "counters/placements.h"
#include "counters/read_allowance.h"

using CountWithLength = uint32_t (*)(const uint8_t* start, uint32_t length);
using CountSample = uint32_t (*)(const uint8_t* start);  // counts SampleSize bytes

// The bytes a routine examines of a text of size bytes, what a cost model's cost per byte is of:
// the text for a routine given its length; for one that counts SampleSize (orenv_CountFileLines),
// its whole 2048-byte blocks, the nearest number of them, which end past the text or short of it
// (a 1024-byte text is one block, so is a 2508-byte one).
constexpr uint64_t BytesExamined(bool takesLength, uint32_t size) {
  return takesLength ? size : reads::OrenvReadEnd(0, size);
}

struct Contestant {
  const char* routine;      // the routine's name, as the timing label starts
  CountWithLength count;    // null when the routine takes no length
  CountSample countSample;  // set only when count is null
  const char* correctnessLabel;
  bool runOnTextA;
  bool runOnTextB;
  const char* codeSizeLabel;
  uint32_t codeSize;  // bytes of machine code, measured from this build
  const char* timingLabel;
};

extern const Contestant kContestants[];
extern const size_t kContestantCount;

// A contestant's routine at one placement, in the form of its row: count, or countSample when the
// routine takes no length.
struct PlacedContestant {
  CountWithLength count;
  CountSample countSample;
};
// [contestant][placement], rows in list order; placement 0 is the row's own routine.
extern const PlacedContestant kContestantPlacements[][kPlacements];
