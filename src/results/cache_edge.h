// A sample at a cache level's edge: there a few pages more or less in the level change the
// figures most, so whether the timed text fits depends on where its pages land (their physical
// addresses decide which sets they fill), and two processes differ the most.
#pragma once

#include <optional>
#include <span>

#include "record/run_record.h"

// A sample whose size lies within this share of a level's size, either side, is at its edge.
constexpr double kCacheEdgeShare = 0.25;

// The first level (in the order given, the smallest first) whose size lies within kCacheEdgeShare
// of sampleBytes, i.e. |sampleBytes - level| <= 0.25 * level; none when no level does or none
// are known. An empty sample is at no edge.
std::optional<CacheRecord> CacheEdge(uint64_t sampleBytes, std::span<const CacheRecord> caches);

// "the sample's S bytes lie within 25% of the N KiB LK cache: figures there depend most on where
// its pages land", for the closing line.
std::string CacheEdgeText(uint64_t sampleBytes, const CacheRecord& cache);

// Where a comparison at an edge is also made: the sample's first bytes, inside the level below
// the edge's level, at the middle between that level's size and the one below it (0 below the
// first): for 999000 bytes at a 1 MiB L2 above a 48 KiB L1, 548864 bytes, clear of both edges.
// None when the sample is at no edge. The bytes are cut back to whole lines by --size.
std::optional<uint32_t> InLevelSize(uint64_t sampleBytes, std::span<const CacheRecord> caches);
