// The peer list, in report order: the portable loops first, then the load ceiling, then the wider
// vector units that only some processors can run.
#include "peers/peers.h"

const Peer kPeers[] = {
    {"ByteLoopCrLf", "ByteLoopCrLf (plain byte loop, CR LF):", ByteLoopCrLf, "lines",
     PeerNeeds::kSse2, false},
    {"MemchrLf", "MemchrLf (C library memchr, LF):", MemchrLf, "lines", PeerNeeds::kSse2, false},
    {"StdCountLf", "StdCountLf (std::count, LF):", StdCountLf, "lines", PeerNeeds::kSse2, false},
    {"LoadCeilingSse2", "LoadCeilingSse2 (16-byte loads only):", LoadCeilingSse2, "loads",
     PeerNeeds::kSse2, true},
    {"Avx2Lf", "Avx2Lf (AVX2, LF):", Avx2Lf, "lines", PeerNeeds::kAvx2, false},
    {"Avx512BwLf", "Avx512BwLf (AVX-512BW, LF):", Avx512BwLf, "lines", PeerNeeds::kAvx512Bw, false},
};

const size_t kPeerCount = sizeof kPeers / sizeof kPeers[0];

bool PeerRunsHere(const Peer& peer, const VectorExtensions& extensions) {
  switch (peer.needs) {
    case PeerNeeds::kSse2:
      return true;  // the whole program already needs it
    case PeerNeeds::kAvx2:
      return extensions.avx2;
    case PeerNeeds::kAvx512Bw:
      return extensions.avx512bw;
  }
  return false;
}

const char* PeerNeedsName(PeerNeeds needs) {
  switch (needs) {
    case PeerNeeds::kSse2:
      break;
    case PeerNeeds::kAvx2:
      return "AVX2";
    case PeerNeeds::kAvx512Bw:
      return "AVX-512BW";
  }
  return "SSE2";
}
