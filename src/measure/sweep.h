// The sweep: every contestant (and, with peers, every peer that runs here) on generated texts of
// many sizes and line shapes, up to past the last cache level, in interleaved rounds in a buffer of
// its own, then a cost model fitted per routine, line shape and cache regime. Nothing here prints;
// the figures go into record.sweep.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "counters/read_allowance.h"
#include "harness/sample.h"
#include "measure/rounds.h"
#include "measure/sweep_texts.h"
#include "record/run_record.h"

// Plans the sweep into record.sweep: this processor's cache levels, the routines (the record's
// contestants, then its peers that run here), the sizes up to 4 times the largest level (capped,
// with the reason in sizeCap), the texts, the regimes, and one holdout text per regime at the
// geometric middle of its sizes. Measures nothing. record.repeat, the rounds, is at least
// kSweepMinRounds (record/sweep_record.h). A topBytes above 0 caps the sizes there too, with
// its reason in sizeCap: the internal hook of the tests' short sweep (cli/options.h).
void StartSweep(RunRecord& record, uint64_t topBytes = 0);

// The levels as the sweep's sizes keep clear of them (measure/sweep_texts.h), each shared when
// more processors share it than share the first level (more than one core's threads), as
// PlanRegimes has it: a level that other cores' traffic reaches, whose zone is wider.
std::vector<SweepLevel> SweepLevels(const std::vector<CacheRecord>& caches);

// One regime per cache level that holds some of the sizes (a size belongs to the smallest level it
// fits in), then "memory" for the sizes past the last level; one regime for all sizes when the
// processor reports no levels. A level shared by more processors than the first level is (more
// than one core's threads), and memory, fit each point's median round (SweepRegime::fitsMedian).
std::vector<SweepRegime> PlanRegimes(const std::vector<CacheRecord>& caches,
                                     const std::vector<uint32_t>& sizes);

// The holdout's size in a regime of sizes: the geometric middle of its ends, or, should that fall
// near one of levels (a regime whose sizes another level's zone splits), the regime's size
// nearest it.
uint32_t HoldoutSize(const SweepRegime& regime, std::span<const uint32_t> sizes,
                     std::span<const SweepLevel> levels);

// The sweep's own buffer, with the margins the sample buffer gives the contestants around its
// capacity: the sizes past the sample's 1000000 bytes need more room, and the designed buffer
// stays as it is. Its capacity is the largest text rounded up to whole 2048-byte blocks, so that
// orenv_CountFileLines, whose reads are SampleSize rounded to the nearest block, ends inside it.
struct SweepBuffer {
  uint8_t* start;  // a multiple of 16; null when there was no memory for it
  uint64_t
      capacity;  // readable and zero, with kSampleLeadMargin before and kSampleTailMargin after
};
constexpr uint64_t SweepBufferCapacity(uint64_t largestText) {
  return (largestText + reads::kOrenvBlockBytes - 1) / reads::kOrenvBlockBytes *
         reads::kOrenvBlockBytes;
}
static_assert(reads::OrenvReadEnd(0, SweepBufferCapacity(1000001)) == SweepBufferCapacity(1000001),
              "orenv_CountFileLines reads past a whole number of its blocks");
static_assert(SweepBufferCapacity(1) == reads::kOrenvBlockBytes &&
                  SweepBufferCapacity(reads::kOrenvBlockBytes) == reads::kOrenvBlockBytes,
              "the capacity is the size rounded up to whole blocks");

// The largest text the sweep's buffer is allocated for: the sweep's largest, and with --unseen at
// least kUnseenArenaText, room for the rings of the smaller texts (UnseenRing): a million blocks
// with a line end of 120-byte lines take 120 MB.
constexpr uint64_t kUnseenArenaText = uint64_t{128} << 20;
inline uint64_t SweepBufferText(const SweepRecord& sweep) {
  return sweep.unseen && sweep.largestText < kUnseenArenaText ? kUnseenArenaText
                                                              : sweep.largestText;
}

// Allocates a zeroed SweepBuffer for texts up to largestText bytes (at most kSweepLargestText)
// through the platform's allocation, as the sample buffer is; it lives until the process ends.
SweepBuffer AllocateSweepBuffer(uint64_t largestText);

// Measures the planned sweep and fits it. Each round visits every text, written into buffer with
// SampleSize set to its size and every byte after it zero, as the loader leaves a sample, and
// measures every routine on it once: the designed 2000 calls for a contestant on a text that fits
// the sample's capacity, else (and for a slow peer always) the calls of the time budget on that
// text; the text order is shuffled and the routine order rotated from round to round. With
// record.sweep->unseen every routine is then measured again on the text unseen, each call on the
// next text of an UnseenRing of the text's variants laid out in buffer, at most 200 calls, and
// the unseen points are fitted apart from the learned ones. Past the capacity only the
// contestants and the load ceiling are measured: the other peers have no points there, and their
// fits of those regimes are refused with the reason. Needs StartSweep and a buffer from
// AllocateSweepBuffer(record.sweep->largestText); leaves SampleSize as it found it, SampleBuffer
// untouched and the sweep's buffer zero again. The observer is told of every point's measurement
// before it starts: its number (1-based) of all the sweep's measurements, and the routine.
using SweepObserver =
    std::function<void(uint32_t measurement, uint32_t measurements, const char* routine)>;
void RunSweep(RunRecord& record, const SweepBuffer& buffer, const SweepObserver& observer = {});

// Finds, from the measured points, where the sizes of each shared level (a regime with fitsMedian
// other than memory) ran out of this process's share of it. The witness is the routine whose cost
// per byte in memory is the most times its least cost at the level's sizes, each its median
// round's, the median over the line shapes, at least kSpillWitnessLeast times: a routine that
// waits on its loads, which the others hide behind their walks. A size at which the witness ran
// more than kSpillShare of the way to memory's cost from the level's (the least at the sizes
// below it), as if that share of the text came from memory, and every size above it, is out of
// the level: the regime records it (SweepRegime::spilledFrom) and its toBytes drops to the size
// below, so that its fits, holdout and the prediction's fitted sizes keep to what the level held.
// Its smallest size always stays. Private levels, and a sweep without a memory regime, are left
// alone. Needs the points' medians; RunSweep calls it before FitSweep.
constexpr double kSpillWitnessLeast = 3;
constexpr double kSpillShare = 0.125;
void MarkSpilledSizes(SweepRecord& sweep);

// Fits the measured points of record.sweep into its fits, as RunSweep does after its rounds: per
// routine, regime (its points' figure FittedCycles), learned or unseen, and line shape.
void FitSweep(SweepRecord& sweep, const std::vector<RecordRoutine>& routines);
