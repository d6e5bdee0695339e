// The peer list, in report order: the portable loops first, then the load ceiling, then the wider
// vector units that only some processors can run.
#include "peers/peers.h"

// Ties each counting routine to its report label, unit, required vector extension and role, and
// answers from that extension whether a row may run and what to call it. The row order is shared
// with kPeersPlaced in placed_peers.cpp, which is indexed by the same peer number, so a row added,
// moved or removed here needs the same change there.
const Peer kPeers[] = {
    {"ByteLoopCrLf", "ByteLoopCrLf (plain byte loop, CR LF):", ByteLoopCrLf, "lines",
     PeerNeeds::kSse2, PeerRole::kCounter},
    {"MemchrLf", "MemchrLf (C library memchr, LF):", MemchrLf, "lines", PeerNeeds::kSse2,
     PeerRole::kCounter},
    {"StdCountLf", "StdCountLf (std::count, LF):", StdCountLf, "lines", PeerNeeds::kSse2,
     PeerRole::kCounter},
    {"CrLfPairsSse2", "CrLfPairsSse2 (SSE2 masks, CR LF, no walk):", CrLfPairsSse2, "lines",
     PeerNeeds::kSse2, PeerRole::kCounter},
    {"LoadCeilingSse2", "LoadCeilingSse2 (16-byte loads only):", LoadCeilingSse2, "loads",
     PeerNeeds::kSse2, PeerRole::kLoadCeiling},
    {"AluCeilingSse2", "AluCeilingSse2 (orenv_CountFileLines's vector work, L1 data):",
     AluCeilingSse2, "lines", PeerNeeds::kSse2, PeerRole::kComputeCeiling},
    {"Avx2Lf", "Avx2Lf (AVX2, LF):", Avx2Lf, "lines", PeerNeeds::kAvx2, PeerRole::kCounter},
    {"CrLfPairsAvx2", "CrLfPairsAvx2 (AVX2 masks, CR LF, no walk):", CrLfPairsAvx2, "lines",
     PeerNeeds::kAvx2, PeerRole::kCounter},
    {"Avx512BwLf", "Avx512BwLf (AVX-512BW, LF):", Avx512BwLf, "lines", PeerNeeds::kAvx512Bw,
     PeerRole::kCounter},
    {"CrLfPairsAvx512Bw", "CrLfPairsAvx512Bw (AVX-512BW masks, CR LF, no walk):", CrLfPairsAvx512Bw,
     "lines", PeerNeeds::kAvx512Bw, PeerRole::kCounter},
};

// Computed here because the header declares kPeers without a bound, so sizeof works only where the
// initializer is visible.
const size_t kPeerCount = sizeof kPeers / sizeof kPeers[0];

bool PeerRunsHere(const Peer& peer, const VectorExtensions& extensions) {
  switch (peer.needs) {
    case PeerNeeds::kSse2:
      return true;  // the whole program already needs it
    case PeerNeeds::kAvx2:
      // Detection is the caller's: calling an AVX2 routine where this is false can fault on an
      // illegal instruction.
      return extensions.avx2;
    case PeerNeeds::kAvx512Bw:
      return extensions.avx512bw;
  }
  // Reached only by a value outside the enumerators, which is refused.
  return false;
}

const char* PeerNeedsName(PeerNeeds needs) {
  switch (needs) {
    // Leaves the switch for the shared return below, so the result is never null.
    case PeerNeeds::kSse2:
      break;
    case PeerNeeds::kAvx2:
      return "AVX2";
    case PeerNeeds::kAvx512Bw:
      return "AVX-512BW";
  }
  return "SSE2";
}
