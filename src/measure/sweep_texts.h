// The sweep's texts: the sizes it measures, placed around the cache levels up to past the last, its
// line shapes, and deterministic generators of CR LF texts of a given size and shape, each with its
// counts of line ends and of blocks with a line end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "counters/read_allowance.h"
#include "record/sweep_record.h"

// The mean line lengths, CR LF included, that the fixed and random line shapes are measured at.
constexpr uint32_t kSweepMeanLineLengths[] = {8, 32, 120};
// The real-shaped texts' lengths follow the build machine's files (sweep_texts.cpp), whose mean
// is kRealTableMean, at that mean and with every body stretched to a mean of 120: long lines,
// with their runs of blocks without a line end, between the same blank lines.
constexpr uint32_t kRealTableMean = 44;
constexpr uint32_t kSweepRealMeans[] = {kRealTableMean, 120};
constexpr uint32_t kSweepSmallestText = 1024;

// The sizes run to this multiple of the largest cache level, so that the last regime streams from
// memory with no more than a quarter of the text in any cache.
constexpr uint64_t kSweepPastLastLevel = 4;
// And never past this: a 32-bit process has 2 GiB of address space, split by its libraries, and the
// sweep's buffer must come in one piece beside everything else. 4 times the 32 MiB of a large L3
// is 128 MiB; a processor that reports a huge level gets sizes up to here only.
constexpr uint64_t kSweepLargestText = uint64_t{256} << 20;

// The block the third term of the cost model counts, kLineEndBlockBytes (sweep_record.h): 32 bytes,
// counted from the text's first byte (which is 16-byte aligned). Each CR LF contestant walks one
// 32-bit mask per such block: getlines joins its two 16-byte loads' masks and walks them as one,
// getlinesQX and CompteurLignes load 32 bytes a block. A walk is entered, and left with a
// mispredicted exit when the pattern is not learned, once per block whose mask has a bit set. The
// count is of the blocks holding an LF byte, what getlines and getlinesQX walk; CompteurLignes
// walks the CR bytes, whose blocks differ only where a CR LF pair straddles two blocks and one of
// them has no other line end.
static_assert(kLineEndBlockBytes == reads::kQxBlockBytes, "the block of the contestants' walks");

// A cache level as the sizes are placed around it: its size, and whether other cores share it
// (CPUID's sharing count above the two hardware threads of one core).
struct SweepLevel {
  uint64_t bytes;
  bool shared;
};

// The top of the sizes for these cache levels: kSweepPastLastLevel times the largest, at most
// kSweepLargestText; capacity when no level is reported. `cap` says why, when the cap cut it short.
struct SweepTop {
  uint64_t bytes;
  std::string cap;  // empty unless capped
};
SweepTop SweepTopSize(std::span<const SweepLevel> levels, uint32_t capacity);

// A size within a quarter of a cache level's size measures neither the level nor the one past it:
// part of the text still hits in the level, and the predictor may still hold a random text's
// pattern. The sweep keeps its sizes out of a zone around every level: from 3/4 of it to 3/2 of
// it, clear of the transition above the level by more than a quarter, as it is still under way
// there; and from 1/4 to twice the size of a shared level. A shared level holds one thread's text
// only as far as the other processors leave room, and a victim L3 (Zen's) is filled only by what
// the L2 casts out, and keeps some of a text past its size: on the build machine (32 MiB shared
// by 15) a 24 MiB text already streams at three times the cost per byte of a 6 MiB one, as from
// memory, and a 48 MiB one at 10% to 30% less than a 128 MiB one.
bool NearCacheLevel(uint64_t bytes, std::span<const SweepLevel> levels);
// The zone's ends for one level: the sizes from below to above, both ends excluded, are near it.
constexpr uint64_t ZoneBelow(const SweepLevel& level) {
  return level.shared ? level.bytes / 4 : level.bytes * 3 / 4;
}
constexpr uint64_t ZoneAbove(const SweepLevel& level) {
  return level.shared ? level.bytes * 2 : (level.bytes * 3 + 1) / 2;
}

// Sizes from kSweepSmallestText up to top: the ends of every level's zone in range, each end of
// the range outside the zones, and geometric points between so that neighbours differ by
// at most a factor of kSweepMaxStep up to denseUpTo and of kSweepMaxStepPast above it, or of
// kSweepMaxStepShared in a stretch above it that ends under a shared level's zone (more only
// across a zone, where two levels' zones meet). A stretch between zones that holds denseUpTo is
// split there, so denseUpTo is one of the sizes then. Ascending, without repeats, none
// NearCacheLevel. levels may be empty or in any order.
//
// Past the sample's capacity the sweep takes fewer sizes: each costs the time budget or more per
// measurement instead of a few milliseconds, and the cost per byte of L3 and of memory does not
// bend with size the way the branch predictor's share does in the smaller levels. A shared
// level's sizes lie closer: how much of it this process gets is the other processors' to decide,
// so the sweep finds by measurement where its texts stop fitting (MarkSpilledSizes,
// measure/sweep.h), and the fit over every shape, which leaves the level's smallest size out,
// still has two sizes when the top one is cut: on the build machine (32 MiB shared by 15) the
// stretch from 1.5 MiB to 8 MiB gets four sizes, not three, and 8 MiB ran out of the level in
// half the sweeps measured.
constexpr double kSweepMaxStep = 2.5;
constexpr double kSweepMaxStepPast = 4;
constexpr double kSweepMaxStepShared = 1.8;
std::vector<uint32_t> SweepSizes(std::span<const SweepLevel> levels, uint64_t top,
                                 uint64_t denseUpTo);

// What a generator wrote: the CR LF pairs, the kLineEndBlockBytes blocks from the text's start
// that hold the LF of one or more of them (the texts have no other LF), and the surprises: the
// branches of the CR LF contestants' walks over those blocks that a model of a processor's
// predictor mispredicts (sweep_texts.cpp; its sizes are kSurpriseHistory, kSurpriseLongHistory and
// kSurpriseLongEntries, in record/sweep_record.h with the block). A walk is entered on a block
// with a line end and goes on to each next line end in it, and a branch costs when it goes the way
// its history did not foretell. Fixed lengths repeat a period the model learns and leave only the
// first periods' surprises; random and real lengths leave one on most line ends, and more for
// each line end the less alike their neighbouring lines are, which lets the fit tell the count
// apart from the blocks. surprises are a first reading's, what a text counted once costs;
// learnedSurprises a second reading's by the predictor the first has taught, what the calls of a
// learned measurement cost once the processor holds what it can of the text: all but a few of a
// small text's, little of a text whose misses outnumber the model's table.
struct TextCounts {
  uint32_t lineEnds, blocks, surprises, learnedSurprises;
};

// How many readings of the model predictor a count takes: none (the line ends and blocks alone,
// for a text whose surprises are known), the first, or the first and the second.
enum class Readings { kNone, kFirst, kFirstAndSecond };

// Writes a CR LF text of exactly size bytes to out. Its lines are letters ending in CR LF,
// meanLineLength long (CR LF included, at least 2) for kFixed, uniform from 2 to
// 2 * meanLineLength - 2 for kRandom, or from the real files' table stretched to that mean for
// kReal (kSweepRealMeans), drawn from a generator seeded by the shape and mean alone,
// so that a smaller text of the same shape is the start of a larger one up to its last line. That
// line is cut at size and keeps its CR LF only when the cut leaves room for both bytes. out holds
// size bytes; shape is kFixed, kRandom or kReal.
TextCounts GenerateSweepText(uint8_t* out, uint32_t size, LineShape shape, uint32_t meanLineLength,
                             Readings readings = Readings::kFirstAndSecond);

// Writes a real-looking CR LF text of exactly size bytes to out, from a fixed seed: blank lines,
// statements of a few words indented 0 to 3 levels, and comments whose word counts have a long
// tail, the last line cut to end in CR LF where two bytes are left for it. out holds size bytes.
TextCounts GenerateHoldoutText(uint8_t* out, uint32_t size,
                               Readings readings = Readings::kFirstAndSecond);

// The same counts of any text (a sample), by the same counting as the generators': its LF bytes
// (every LF of a sweep text ends a CR LF pair, so the fits' line ends are LF bytes too), the
// kLineEndBlockBytes blocks from text that hold one, and the surprises among its blocks.
TextCounts CountLineEnds(const uint8_t* text, uint32_t size,
                         Readings readings = Readings::kFirstAndSecond);
