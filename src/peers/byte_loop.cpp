// The plain byte loop: what counting CR LF pairs costs written the obvious way, compiled with the
// project's own flags.
#include "peers/peers.h"

uint32_t ByteLoopCrLf(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 1; i < length; ++i) count += start[i - 1] == '\r' && start[i] == '\n';
  return count;
}
