// The sweep's cache levels and sizes as text.
#include "results/sweep_figures.h"

#include <algorithm>

std::string BytesText(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string CacheLevelsText(const std::vector<CacheRecord>& caches) {
  if (caches.empty()) return "none reported";
  std::string text;
  for (const CacheRecord& c : caches) {
    if (!text.empty()) text += ", ";
    text += "L" + std::to_string(c.level) + " " + c.type + " " + BytesText(c.bytes);
    std::string details;
    if (c.lineBytes != 0) details = std::to_string(c.lineBytes) + "-byte lines";
    if (c.sharedBy != 0) {
      details +=
          (details.empty() ? "" : ", ") + std::string("shared by ") + std::to_string(c.sharedBy);
    }
    if (!details.empty()) text += " (" + details + ")";
  }
  return text;
}

std::vector<uint32_t> TextSizes(const SweepRecord& sweep) {
  std::vector<uint32_t> sizes;
  for (const SweepText& t : sweep.texts) sizes.push_back(t.bytes);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}
