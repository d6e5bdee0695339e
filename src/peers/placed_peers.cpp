// Every peer at each of its placements, in the order of the peer list: the peer itself, then the
// copies that the build compiles of its source under the names NAME_p1 to NAME_p3.
#include "peers/peers.h"

// The copies of one peer, declared as peers.h declares the peer.
#define LINEBENCH_COPIES(name)                               \
  uint32_t name##_p1(const uint8_t* start, uint32_t length); \
  uint32_t name##_p2(const uint8_t* start, uint32_t length); \
  uint32_t name##_p3(const uint8_t* start, uint32_t length);
// Its row: the peer, then its copies.
#define LINEBENCH_ROW(name) \
  { name, name##_p1, name##_p2, name##_p3 }
static_assert(kPeerPlacements == 4, "a row names the peer and its three copies");

LINEBENCH_COPIES(ByteLoopCrLf)
LINEBENCH_COPIES(MemchrLf)
LINEBENCH_COPIES(StdCountLf)
LINEBENCH_COPIES(CrLfPairsSse2)
LINEBENCH_COPIES(LoadCeilingSse2)
LINEBENCH_COPIES(AluCeilingSse2)
LINEBENCH_COPIES(Avx2Lf)
LINEBENCH_COPIES(CrLfPairsAvx2)
LINEBENCH_COPIES(Avx512BwLf)
LINEBENCH_COPIES(CrLfPairsAvx512Bw)

uint32_t (*const kPeersPlaced[][kPeerPlacements])(const uint8_t* start, uint32_t length) = {
    LINEBENCH_ROW(ByteLoopCrLf),    LINEBENCH_ROW(MemchrLf),
    LINEBENCH_ROW(StdCountLf),      LINEBENCH_ROW(CrLfPairsSse2),
    LINEBENCH_ROW(LoadCeilingSse2), LINEBENCH_ROW(AluCeilingSse2),
    LINEBENCH_ROW(Avx2Lf),          LINEBENCH_ROW(CrLfPairsAvx2),
    LINEBENCH_ROW(Avx512BwLf),      LINEBENCH_ROW(CrLfPairsAvx512Bw),
};
