// The core clock against the time-stamp counter: the counter ticks at a fixed rate, while the
// core's clock follows boost and power states, so "cycles" read from the counter are not core
// cycles. This measures how many core cycles one tick holds.
#pragma once

#include <cstdint>
#include <optional>

// Time-stamp ticks taken by `passes` passes of a chain of dependent instructions of known latency,
// between two ordered reads of the counter; 0 passes times the reads alone. The real ones run the
// chains, a test passes fakes with a known rate.
using ChainTimer = uint64_t (*)(uint32_t passes);

// A pass of the add chain is this many adds, each depending on the one before: exactly this many
// core cycles on any core that adds in one cycle (every x86 core since the Pentium Pro).
constexpr uint32_t kAddsPerPass = 16;
// A pass of the multiply chain is 16 dependent 32-bit IMULs of 3 cycles each (Intel since Core 2,
// AMD since K8): another unit, so that a fault of either chain (a core that fuses or eliminates
// adds, a multiplier of another latency) shows as a disagreement instead of a figure.
constexpr uint32_t kMultipliesPerPass = 16;
constexpr uint32_t kCyclesPerMultiply = 3;

// The chains on this processor. Each reads the counter with LFENCE where it serialises, else with
// CPUID (OrderedTimestamp).
uint64_t TimeAddChain(uint32_t passes);
uint64_t TimeMultiplyChain(uint32_t passes);

// The passes N for a chain whose pass takes ticksPerPass ticks, so that one serialising read
// (readTicks) is under 1% of the N passes: at least kMinChainPasses, a power of two, at most
// kMaxChainPasses. With CPUID under a hypervisor a read costs about 13000 ticks; with LFENCE, tens.
constexpr uint32_t kMinChainPasses = 4096;
constexpr uint32_t kMaxChainPasses = 1u << 20;
uint32_t ChainPasses(double readTicks, double ticksPerPass);

// Core cycles per time-stamp tick. Each try times N and 2N passes and divides the N passes' core
// cycles by the difference in ticks, which removes everything the two share: the reads of the
// counter and entering and leaving the loop. N is lengthened until one read is under 1% of that
// difference. One estimate comes from the add chain and one from the multiply chain, each the
// median of a set of tries; they must agree within 5%, else both are tried again, a few times,
// before giving up (none: the clock moved, a chain is not what it claims on this core, or the
// machine was too busy to tell).
std::optional<double> CalibrateCoreClock(ChainTimer adds = TimeAddChain,
                                         ChainTimer multiplies = TimeMultiplyChain);
