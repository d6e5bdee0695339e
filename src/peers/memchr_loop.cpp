// LF bytes by the C library's memchr: one call per LF, so its cost shows how well the library's
// search runs between line ends a few dozen bytes apart.
#include <cstring>

#include "peers/peers.h"

uint32_t MemchrLf(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  const uint8_t* const end = start + length;
  const uint8_t* p = start;
  while (p != end) {
    p = static_cast<const uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (p == nullptr) break;
    ++count;
    ++p;
  }
  return count;
}
