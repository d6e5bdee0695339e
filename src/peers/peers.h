// The peers: reference routines timed after the contestants (with --peers) on the same buffer by
// the same method, to show what a plain loop, the C library and wider vectors cost, what CR LF
// pairs cost without a walk over the line ends, and the two ceilings: the cost of only loading the
// sample, and the cost of the LF block counter's own instructions with nothing to wait for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/cpu.h"

// Every peer counts in [start, start + length) only: it reads no byte before start or past the
// end, at any alignment, so it needs none of the margins that the contestants rely on.

// CR LF pairs with both bytes inside the data, one byte at a time.
uint32_t ByteLoopCrLf(const uint8_t* start, uint32_t length);
// LF bytes, one memchr call per LF.
uint32_t MemchrLf(const uint8_t* start, uint32_t length);
// LF bytes, by std::count.
uint32_t StdCountLf(const uint8_t* start, uint32_t length);
// The bandwidth bound: loads every whole 16-byte block (length / 16 of them, the last partial
// block is left alone) and does nothing with the bytes but keep them alive; returns the number of
// loads.
uint32_t LoadCeilingSse2(const uint8_t* start, uint32_t length);
// CR LF pairs with both bytes inside the data: a CR at q and an LF at q + 1 for q from 0 to
// length - 2. That is the count of the CR LF counters on a text that neither starts with the LF of
// a pair whose CR is the byte before start nor ends with the CR of a pair whose LF is the byte
// past the end. By whole-vector mask arithmetic, with no branch per line end: the CR mask of a
// block ANDed with the LF mask of the block one byte further on (the one-byte shift, and the carry
// of a block's last CR into the next, made by the second load's address), the pairs added up in
// byte lanes. Any alignment; reads nothing outside [start, start + length).
// SSE2: unaligned 16-byte loads at start + 16k and start + 16k + 1 while both fit, then one more
// pair of loads ending at the last byte, overlapping the last block, of which only the lanes not
// yet counted are added; under 17 bytes, byte by byte. No POPCNT.
uint32_t CrLfPairsSse2(const uint8_t* start, uint32_t length);
// AVX2, only where enabled (see PeerRunsHere): the same with 32-byte loads; under 33 bytes, byte by
// byte.
uint32_t CrLfPairsAvx2(const uint8_t* start, uint32_t length);
// AVX-512BW, only where enabled: the same with 64-byte loads into mask registers, the last partial
// block by two masked loads that read only its bytes.
uint32_t CrLfPairsAvx512Bw(const uint8_t* start, uint32_t length);
// The compute bound of orenv_CountFileLines: its block body (compare with LF and byte adds per 16
// bytes, the block's sum) for as many 2048-byte blocks as it examines at this length, each block
// read again from the first 2048 bytes of the data, which stay in the L1 cache. Returns the LF
// bytes it counted: blocks times those of the first 2048 bytes. Reads only those 2048 bytes, and
// nothing (returning 0) when the length is under 2048.
uint32_t AluCeilingSse2(const uint8_t* start, uint32_t length);
// LF bytes, 32 at a time. Only on a processor with AVX2 enabled (see PeerRunsHere).
uint32_t Avx2Lf(const uint8_t* start, uint32_t length);
// LF bytes, 64 at a time. Only on a processor with AVX-512BW enabled (see PeerRunsHere).
uint32_t Avx512BwLf(const uint8_t* start, uint32_t length);

enum class PeerNeeds { kSse2, kAvx2, kAvx512Bw };

// What a peer's row stands for: a counter like the contestants, or one of the two ceilings.
enum class PeerRole {
  kCounter,
  kLoadCeiling,     // the loads alone: the row every other row is compared with
  kComputeCeiling,  // a contestant's own instructions on data in L1: the bound its loads do not set
};

// One row of the peer list, the peers' counterpart of the contestant list.
struct Peer {
  const char* routine;
  const char* timingLabel;
  uint32_t (*count)(const uint8_t* start, uint32_t length);
  const char* unit;  // what the count counts, as the report row names it: "lines" or "loads"
  PeerNeeds needs;
  PeerRole role;
};

extern const Peer kPeers[];
extern const size_t kPeerCount;

// Placements of every peer, the peer itself among them: the build compiles each peer's source
// again, renamed NAME_pK, at another offset in its page (cmake/placements.cmake).
constexpr uint32_t kPeerPlacements = 4;
static_assert(kPeerPlacements == LINEBENCH_PLACEMENTS, "the copies listed are the build's");
// [peer][placement], rows in list order; placement 0 is the row's own count.
extern uint32_t (*const kPeersPlaced[][kPeerPlacements])(const uint8_t* start, uint32_t length);

// Whether this processor and operating system can run the peer.
bool PeerRunsHere(const Peer& peer, const VectorExtensions& extensions);

// The extension a peer needs, as the report names it ("SSE2", "AVX2", "AVX-512BW").
const char* PeerNeedsName(PeerNeeds needs);
