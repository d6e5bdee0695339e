// LF bytes by std::count: the standard library's answer, as the compiler makes it at the project's
// flags.
#include <algorithm>

#include "peers/peers.h"

uint32_t StdCountLf(const uint8_t* start, uint32_t length) {
  return static_cast<uint32_t>(std::count(start, start + length, uint8_t{'\n'}));
}
