// The sweep's texts: the sizes it measures, placed around the cache levels, its line shapes, and
// a deterministic generator of CR LF texts of a given size and shape.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "record/sweep_record.h"

// The mean line lengths, CR LF included, that every line shape is measured at.
constexpr uint32_t kSweepMeanLineLengths[] = {8, 32, 120};
constexpr uint32_t kSweepSmallestText = 1024;

// Sizes from kSweepSmallestText up to capacity: a point at 3/4 and one at 3/2 of every cache level
// that lies between, so that each level has sizes that fit in it with room for the stack and code,
// and sizes clear of the transition above it (just past a level, part of the text still hits in
// it, and the branch predictor may still hold a random text's pattern); the two ends; and
// geometric points in each gap so that neighbours differ by at most a factor of kSweepMaxStep.
// Ascending, without repeats. cacheBytes may be empty or in any order.
constexpr double kSweepMaxStep = 2.5;
std::vector<uint32_t> SweepSizes(std::span<const uint64_t> cacheBytes, uint32_t capacity);

// Writes a CR LF text of exactly size bytes to out and returns its line ends. Its lines are
// letters ending in CR LF, meanLineLength long (CR LF included, at least 2) for kFixed, or uniform
// from 2 to 2 * meanLineLength - 2 for kRandom, drawn from a generator seeded by the shape and mean
// alone, so that a smaller text of the same shape is the start of a larger one up to its last
// line. That line is cut at size and keeps its CR LF only when the cut leaves room for both bytes.
// out holds size bytes.
uint32_t GenerateSweepText(uint8_t* out, uint32_t size, LineShape shape, uint32_t meanLineLength);
