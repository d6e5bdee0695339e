// The peers: reference routines timed after the contestants (with --peers) on the same buffer by
// the same method, to show what a plain loop, the C library and wider vectors cost, and how close
// anything can come to the cost of only loading the sample.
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
// LF bytes, 32 at a time. Only on a processor with AVX2 enabled (see PeerRunsHere).
uint32_t Avx2Lf(const uint8_t* start, uint32_t length);
// LF bytes, 64 at a time. Only on a processor with AVX-512BW enabled (see PeerRunsHere).
uint32_t Avx512BwLf(const uint8_t* start, uint32_t length);

enum class PeerNeeds { kSse2, kAvx2, kAvx512Bw };

// One row of the peer list, the peers' counterpart of the contestant list.
struct Peer {
  const char* routine;
  const char* timingLabel;
  uint32_t (*count)(const uint8_t* start, uint32_t length);
  const char* unit;  // what the count counts, as the report row names it: "lines" or "loads"
  PeerNeeds needs;
  bool loadCeiling;  // the row every other row is compared with
};

extern const Peer kPeers[];
extern const size_t kPeerCount;

// Whether this processor and operating system can run the peer.
bool PeerRunsHere(const Peer& peer, const VectorExtensions& extensions);

// The extension a peer needs, as the report names it ("SSE2", "AVX2", "AVX-512BW").
const char* PeerNeedsName(PeerNeeds needs);
