// The core clock against the time-stamp counter: the counter ticks at a fixed rate, while the
// core's clock follows boost and power states, so "cycles" read from the counter are not core
// cycles. This measures how many core cycles one tick holds.
#pragma once

#include <cstdint>
#include <optional>

// Time-stamp ticks taken by `passes` passes (at least 1) of a chain of kAddsPerPass dependent
// adds: the real one runs the chain, a test passes a fake with a known rate.
using ChainTimer = uint64_t (*)(uint32_t passes);

// Each pass is this many adds, each depending on the one before, so a pass takes exactly this
// many core cycles on any core that adds in one cycle (every x86 core since the Pentium Pro).
constexpr uint32_t kAddsPerPass = 16;

// Runs the chain on this processor and returns the ticks it took.
uint64_t TimeAddChain(uint32_t passes);

// Core cycles per time-stamp tick. Each try times N and 2N passes and divides the N passes' core
// cycles by the difference in ticks, which removes everything the two share: the serialising
// reads of the counter and entering and leaving the loop. Two estimates, each the median of a
// set of tries, must agree within 5%; else the set is tried again, a few times, before giving up
// (none: the clock moved or the machine was too busy to tell).
std::optional<double> CalibrateCoreClock(ChainTimer timer = TimeAddChain);
