// The counting rules of the four contestants: the one oracle for the tests and the fuzzer. Each is
// a count of LF or CR LF over a range of bytes, read byte by byte in place (the unit suite) or
// from a tally of one copy of the bytes that all four share (the fuzzer). In place, each reads
// exactly the bytes its contestant may read, and no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

// The counts the contestants' rules are made of, over the bytes around a start: position k is the
// byte at start + k, and every position a count covers is one its rule reads.
class Counts {
 public:
  virtual ~Counts() = default;
  // LF bytes at positions from to to - 1.
  virtual uint32_t Lf(uint32_t from, uint32_t to) const = 0;
  // LF bytes at positions from to to - 1 whose preceding byte (for position 0, the byte before
  // start) is CR.
  virtual uint32_t CrLf(uint32_t from, uint32_t to) const = 0;
  virtual uint8_t At(uint32_t position) const = 0;
};

// The counts read byte by byte from the memory at start.
class ByteCounts final : public Counts {
 public:
  explicit ByteCounts(const uint8_t* start) : start_(start) {}
  uint32_t Lf(uint32_t from, uint32_t to) const override;
  uint32_t CrLf(uint32_t from, uint32_t to) const override;
  uint8_t At(uint32_t position) const override { return start_[position]; }

 private:
  const uint8_t* start_;
};

// The same counts over a copy of the bytes from start - 1 to start + size, tallied once so that
// several rules over the same bytes cost one pass: the fuzzer checks all four contestants on one
// image of the bytes. A count is the tally of the whole blocks before its end, less that of the
// blocks before its start, with the bytes past the last whole block counted one by one.
class TalliedCounts final : public Counts {
 public:
  // Tallies positions 0 to size - 1, reading from start - 1; the bytes must outlive the tally.
  void Tally(const uint8_t* start, uint32_t size);
  uint32_t Lf(uint32_t from, uint32_t to) const override { return LfBefore(to) - LfBefore(from); }
  uint32_t CrLf(uint32_t from, uint32_t to) const override {
    return CrLfBefore(to) - CrLfBefore(from);
  }
  uint8_t At(uint32_t position) const override { return start_[position]; }

 private:
  static constexpr uint32_t kBlock = 64;
  uint32_t LfBefore(uint32_t end) const;
  uint32_t CrLfBefore(uint32_t end) const;
  const uint8_t* start_ = nullptr;
  uint32_t size_ = 0;
  // Element b: the count over the first b whole blocks (positions 0 to 64 * b - 1).
  std::vector<uint32_t> lfBefore_, crLfBefore_;
};

// The contestants' rules, over the counts of the bytes at a start `alignment` bytes past a
// multiple of 16, for `length` bytes of data.
// orenv_CountFileLines: LF bytes in the first blocks * 2048 bytes, blocks = n / 2048 rounded to
// the nearest whole block; bytes past the data count.
uint32_t LfInRoundedBlocks(const Counts& bytes, uint32_t alignment, uint32_t n);
// How many bytes that rule reads from start.
uint32_t RoundedBlockBytes(uint32_t n);

// getlinesQX: LF in the data whose preceding byte (for the first, the byte before start) is CR.
uint32_t CrBeforeLf(const Counts& bytes, uint32_t alignment, uint32_t length);

// getlines: the same test over every whole 16-byte block at start + 16k <= end, bytes past the
// data included.
uint32_t CrBeforeLfWholeBlocks(const Counts& bytes, uint32_t alignment, uint32_t length);

// CompteurLignes: CR followed by LF (for the last byte, the byte past the data), stopping at a zero
// byte among the bytes before the first multiple of 16.
uint32_t CrLfStopAtZeroInHead(const Counts& bytes, uint32_t alignment, uint32_t length);

// The peers' rules, all inside [start, start + length), each over the counts of the bytes at start
// and, for the unit suite, read in place:
// ByteLoopCrLf, CrLfPairsSse2, CrLfPairsAvx2, CrLfPairsAvx512Bw: CR at q and LF at q + 1, both
// inside the data.
uint32_t CrLfInside(const Counts& bytes, uint32_t length);
uint32_t CrLfInside(const uint8_t* start, uint32_t length);
// MemchrLf, StdCountLf, Avx2Lf, Avx512BwLf: LF bytes.
uint32_t LfBytes(const Counts& bytes, uint32_t length);
// LoadCeilingSse2: the number of whole 16-byte blocks, whatever the bytes.
uint32_t WholeBlocks(const Counts& bytes, uint32_t length);
// AluCeilingSse2: the LF bytes of the first 2048 bytes, once for every block that
// orenv_CountFileLines examines at this length (n / 2048 rounded to the nearest block); 0 under
// 2048 bytes.
uint32_t LfOfFirstBlockPerBlock(const Counts& bytes, uint32_t length);

// A peer's rule, by the routine's name: the table the unit suite and the fuzzer both check every
// peer against.
struct PeerRule {
  const char* routine;
  // Its rule on the bytes at start, read in place.
  uint32_t (*rule)(const uint8_t* start, uint32_t length);
  // The same rule on counts of the same bytes.
  uint32_t (*ruleOver)(const Counts& bytes, uint32_t length);
};
extern const PeerRule kPeerRules[];
extern const size_t kPeerRuleCount;
// The rule of the named peer; null when the table has none.
const PeerRule* PeerRuleOf(const char* routine);

// The four contestants, each with its counting rule and the reads its contract allows besides its
// data: the one oracle table that the unit suite and the fuzzer both check the counters against.
struct Contestant {
  const char* name;
  uint32_t (*count)(const uint8_t* start, uint32_t length);  // orenv: length becomes SampleSize
  // Its rule on the bytes at start, read in place (the alignment is start's).
  uint32_t (*rule)(const uint8_t* start, uint32_t length);
  // The same rule on counts of the same bytes, for a start `alignment` bytes past a multiple of 16.
  uint32_t (*ruleOver)(const Counts& bytes, uint32_t alignment, uint32_t length);
  bool alignedOnly;    // start must be a multiple of 16
  size_t readsBefore;  // bytes just before start it may read
  // Where its allowed reads end, as an offset from start, for a start `alignment` bytes past a
  // multiple of 16; may be less than length when it reads less than its data. Both allowances
  // are the counters' read facts (counters/read_allowance.h).
  size_t (*readsEnd)(size_t alignment, uint32_t length);
};

extern const Contestant kContestants[4];

}  // namespace reference
