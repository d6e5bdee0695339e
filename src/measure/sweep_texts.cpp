// The sweep's sizes and texts.
#include "measure/sweep_texts.h"

#include <algorithm>
#include <cmath>

#include "harness/xorshift.h"

std::vector<uint32_t> SweepSizes(std::span<const uint64_t> cacheBytes, uint32_t capacity) {
  std::vector<uint32_t> anchors = {kSweepSmallestText, capacity};
  for (const uint64_t bytes : cacheBytes) {
    if (bytes <= kSweepSmallestText || bytes >= capacity) continue;
    anchors.push_back(static_cast<uint32_t>(bytes * 3 / 4));
    anchors.push_back(static_cast<uint32_t>(std::min<uint64_t>(bytes * 3 / 2, capacity)));
  }
  std::sort(anchors.begin(), anchors.end());
  anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
  std::vector<uint32_t> sizes;
  for (size_t i = 0; i + 1 < anchors.size(); ++i) {
    const double low = std::max(anchors[i], kSweepSmallestText), high = anchors[i + 1];
    if (high <= low) continue;
    sizes.push_back(static_cast<uint32_t>(low));
    const int steps = static_cast<int>(std::ceil(std::log(high / low) / std::log(kSweepMaxStep)));
    for (int k = 1; k < steps; ++k) {
      sizes.push_back(
          static_cast<uint32_t>(std::lround(low * std::pow(high / low, 1.0 * k / steps))));
    }
  }
  sizes.push_back(capacity);
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

uint32_t GenerateSweepText(uint8_t* out, uint32_t size, LineShape shape, uint32_t meanLineLength) {
  const uint32_t mean = std::max(meanLineLength, 2u);
  XorShift32 random = {0x9E3779B9u ^ (mean * 2 + (shape == LineShape::kRandom ? 1 : 0))};
  uint32_t at = 0, lineEnds = 0;
  while (at < size) {
    const uint32_t length =
        shape == LineShape::kFixed ? mean : 2 + random.Below(2 * mean - 3);  // 2 .. 2m - 2
    const uint32_t body = std::min(length - 2, size - at);
    for (uint32_t i = 0; i < body; ++i) {
      out[at + i] = static_cast<uint8_t>('a' + (at + i) % 26);  // letters: never CR, LF or zero
    }
    at += body;
    if (size - at < 2) break;
    out[at++] = '\r';
    out[at++] = '\n';
    ++lineEnds;
  }
  // A last line cut one byte short of its CR LF ends in one more letter.
  for (; at < size; ++at) out[at] = 'z';
  return lineEnds;
}
