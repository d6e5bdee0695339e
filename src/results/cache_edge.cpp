// The rule for a sample at a cache level's edge, and its text.
#include "results/cache_edge.h"

#include <string>

std::optional<CacheRecord> CacheEdge(uint64_t sampleBytes, std::span<const CacheRecord> caches) {
  if (sampleBytes == 0) return std::nullopt;
  for (const CacheRecord& c : caches) {
    // The sizes are unsigned, so the smaller is taken from the larger: the other way round would
    // wrap to a huge distance.
    const double apart =
        sampleBytes > c.bytes ? double(sampleBytes - c.bytes) : double(c.bytes - sampleBytes);
    // Both ends count: a 1048576-byte level takes samples from 786432 to 1310720 bytes. A level of
    // size zero is skipped.
    if (c.bytes > 0 && apart <= kCacheEdgeShare * static_cast<double>(c.bytes)) return c;
  }
  return std::nullopt;
}

std::string CacheEdgeText(uint64_t sampleBytes, const CacheRecord& cache) {
  // Only whole MiB print as MiB: 1310720 bytes print as 1280 KiB.
  const std::string size = cache.bytes % 1048576 == 0
                               ? std::to_string(cache.bytes / 1048576) + " MiB"
                               : std::to_string(cache.bytes / 1024) + " KiB";
  return "the sample's " + std::to_string(sampleBytes) + " bytes lie within 25% of the " + size +
         " L" + std::to_string(cache.level) +
         " cache: figures there depend most on where its pages land";
}

std::optional<uint32_t> InLevelSize(uint64_t sampleBytes, std::span<const CacheRecord> caches) {
  const std::optional<CacheRecord> edge = CacheEdge(sampleBytes, caches);
  if (!edge) return std::nullopt;
  uint64_t below = 0;  // the largest level smaller than the edge's
  for (const CacheRecord& c : caches) {
    if (c.bytes < edge->bytes && c.bytes > below) below = c.bytes;
  }
  const uint64_t middle = (below + edge->bytes) / 2;
  // The cut must be shorter than the sample: for 780000 bytes with levels of 614400 and 1024000,
  // the middle is 819200, so there is none.
  if (middle == 0 || middle >= sampleBytes) return std::nullopt;
  return static_cast<uint32_t>(middle);
}
