// The counting rules and the byte-by-byte counts they are made of, written for obviousness
// rather than speed; the tally only adds up the same byte counts block by block.
#include "reference.h"

#include <cstdlib>
#include <cstring>

#include "counters/counters.h"

namespace reference {

uint32_t ByteCounts::Lf(uint32_t from, uint32_t to) const {
  uint32_t count = 0;
  for (uint32_t i = from; i < to; ++i) count += start_[i] == '\n';
  return count;
}

uint32_t ByteCounts::CrLf(uint32_t from, uint32_t to) const {
  uint32_t count = 0;
  for (uint32_t i = from; i < to; ++i) {
    // & rather than &&: both bytes are read on every step, which lets the loop be vectorised.
    count += (start_[i] == '\n') & (start_[static_cast<int64_t>(i) - 1] == '\r');
  }
  return count;
}

void TalliedCounts::Tally(const uint8_t* start, uint32_t size) {
  start_ = start;
  size_ = size;
  const uint32_t blocks = size / kBlock;
  lfBefore_.resize(blocks + 1);
  crLfBefore_.resize(blocks + 1);
  lfBefore_[0] = crLfBefore_[0] = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint8_t* const block = start + b * kBlock;
    uint8_t lf = 0, crLf = 0;  // a block's counts fit in a byte, so the loop takes 16 bytes a step
    for (uint32_t i = 0; i < kBlock; ++i) {
      lf += block[i] == '\n';
      crLf += (block[i] == '\n') & (block[static_cast<int64_t>(i) - 1] == '\r');
    }
    lfBefore_[b + 1] = lfBefore_[b] + lf;
    crLfBefore_[b + 1] = crLfBefore_[b] + crLf;
  }
}

uint32_t TalliedCounts::LfBefore(uint32_t end) const {
  if (end > size_) std::abort();  // past the tallied bytes
  const uint32_t whole = end / kBlock * kBlock;
  return lfBefore_[end / kBlock] + ByteCounts(start_).Lf(whole, end);
}

uint32_t TalliedCounts::CrLfBefore(uint32_t end) const {
  if (end > size_) std::abort();
  const uint32_t whole = end / kBlock * kBlock;
  return crLfBefore_[end / kBlock] + ByteCounts(start_).CrLf(whole, end);
}

uint32_t RoundedBlockBytes(uint32_t n) {
  return ((n >> 11) + ((n >> 10) & 1)) * 2048;
}

uint32_t LfInRoundedBlocks(const Counts& bytes, uint32_t, uint32_t n) {
  return bytes.Lf(0, RoundedBlockBytes(n));
}

uint32_t CrBeforeLf(const Counts& bytes, uint32_t, uint32_t length) {
  return bytes.CrLf(0, length);
}

uint32_t CrBeforeLfWholeBlocks(const Counts& bytes, uint32_t, uint32_t length) {
  const uint32_t scanned = (length / 16 + 1) * 16;  // every block whose start is <= end
  return bytes.CrLf(0, scanned);
}

uint32_t CrLfStopAtZeroInHead(const Counts& bytes, uint32_t alignment, uint32_t length) {
  const uint32_t head = alignment == 0 ? 0 : 16 - alignment;
  uint32_t stop = length;  // the counted CRs are the bytes before it
  for (uint32_t i = 0; i < length && i < head; ++i) {
    if (bytes.At(i) == 0) {
      stop = i;
      break;
    }
  }
  // A CR at i < stop followed by an LF is an LF at 1 to stop with a CR before it.
  return bytes.CrLf(1, stop + 1);
}

uint32_t CrLfInside(const Counts& bytes, uint32_t length) {
  // A CR at q and an LF at q + 1 is an LF at 1 to length - 1 with a CR before it.
  return length < 2 ? 0 : bytes.CrLf(1, length);
}

uint32_t CrLfInside(const uint8_t* start, uint32_t length) {
  return CrLfInside(ByteCounts(start), length);
}

uint32_t LfBytes(const Counts& bytes, uint32_t length) {
  return bytes.Lf(0, length);
}

uint32_t WholeBlocks(const Counts&, uint32_t length) {
  return length / 16;
}

uint32_t LfOfFirstBlockPerBlock(const Counts& bytes, uint32_t length) {
  if (length < 2048) return 0;
  return RoundedBlockBytes(length) / 2048 * bytes.Lf(0, 2048);
}

namespace {

// A peer's rule on the bytes at start, counted in place.
template <uint32_t (*Rule)(const Counts&, uint32_t)>
uint32_t PeerInPlace(const uint8_t* start, uint32_t length) {
  return Rule(ByteCounts(start), length);
}

}  // namespace

const PeerRule kPeerRules[] = {
    {"ByteLoopCrLf", PeerInPlace<CrLfInside>, CrLfInside},
    {"MemchrLf", PeerInPlace<LfBytes>, LfBytes},
    {"StdCountLf", PeerInPlace<LfBytes>, LfBytes},
    {"CrLfPairsSse2", PeerInPlace<CrLfInside>, CrLfInside},
    {"LoadCeilingSse2", PeerInPlace<WholeBlocks>, WholeBlocks},
    {"AluCeilingSse2", PeerInPlace<LfOfFirstBlockPerBlock>, LfOfFirstBlockPerBlock},
    {"Avx2Lf", PeerInPlace<LfBytes>, LfBytes},
    {"CrLfPairsAvx2", PeerInPlace<CrLfInside>, CrLfInside},
    {"Avx512BwLf", PeerInPlace<LfBytes>, LfBytes},
    {"CrLfPairsAvx512Bw", PeerInPlace<CrLfInside>, CrLfInside},
};
const size_t kPeerRuleCount = sizeof kPeerRules / sizeof kPeerRules[0];

const PeerRule* PeerRuleOf(const char* routine) {
  for (size_t i = 0; i < kPeerRuleCount; ++i) {
    if (std::strcmp(kPeerRules[i].routine, routine) == 0) return &kPeerRules[i];
  }
  return nullptr;
}

namespace {

// A rule on the bytes at start, counted in place.
template <uint32_t (*Rule)(const Counts&, uint32_t, uint32_t)>
uint32_t InPlace(const uint8_t* start, uint32_t length) {
  return Rule(ByteCounts(start), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) & 15),
              length);
}

uint32_t CountSampleOf(const uint8_t* start, uint32_t length) {
  SampleSize = length;  // this contestant takes its length from the loaded sample's size
  return orenv_CountFileLines(start);
}

}  // namespace

// The reads outside the data are the counters' own facts (counters/read_allowance.h), the same
// numbers the sample buffer and the built-in texts are checked against when they compile; the
// counting rules above are written out again here, independently of the counters.
const Contestant kContestants[4] = {
    {"orenv_CountFileLines", CountSampleOf, InPlace<LfInRoundedBlocks>, LfInRoundedBlocks, false,
     reads::kOrenvReadsBefore, reads::OrenvReadEnd},
    {"getlinesQX", getlinesQX, InPlace<CrBeforeLf>, CrBeforeLf, false, reads::kQxReadsBefore,
     reads::QxReadEnd},
    {"getlines", getlines, InPlace<CrBeforeLfWholeBlocks>, CrBeforeLfWholeBlocks, true,
     reads::kGetlinesReadsBefore, reads::GetlinesReadEnd},
    {"CompteurLignes", CompteurLignes, InPlace<CrLfStopAtZeroInHead>, CrLfStopAtZeroInHead, false,
     reads::kCompteurReadsBefore, reads::CompteurReadEnd},
};

}  // namespace reference
