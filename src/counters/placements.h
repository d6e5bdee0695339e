// The contestants at their other placements: the same sources compiled again, once per placement,
// with every routine renamed NAME_pK and started at another offset in its page (the build makes
// them: cmake/placements.cmake). Placement 0 is the routine itself. Each copy keeps the contract
// of counters.h word for word.
#pragma once

#include <cstdint>

// Placements of every routine, the original among them; the build compiles the copies 1 to 3.
constexpr uint32_t kPlacements = 4;
static_assert(kPlacements == LINEBENCH_PLACEMENTS, "the copies declared here are the build's");

// The contestants of copy K, as counters.h declares the originals.
#define LINEBENCH_PLACED_CONTESTANTS(K)                            \
  uint32_t orenv_CountFileLines_p##K(const uint8_t* start);        \
  uint32_t getlinesQX_p##K(const uint8_t* start, uint32_t length); \
  uint32_t getlines_p##K(const uint8_t* start, uint32_t length);   \
  uint32_t CompteurLignes_p##K(const uint8_t* start, uint32_t length);

extern "C" {
LINEBENCH_PLACED_CONTESTANTS(1)
LINEBENCH_PLACED_CONTESTANTS(2)
LINEBENCH_PLACED_CONTESTANTS(3)
}

#undef LINEBENCH_PLACED_CONTESTANTS
