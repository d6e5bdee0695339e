// The byte-by-byte counting rules, written for obviousness rather than speed.
#include "reference.h"

#include "counters/counters.h"

namespace reference {

uint32_t RoundedBlockBytes(uint32_t n) {
  return ((n >> 11) + ((n >> 10) & 1)) * 2048;
}

uint32_t LfInRoundedBlocks(const uint8_t* start, uint32_t n) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < RoundedBlockBytes(n); ++i) count += start[i] == '\n';
  return count;
}

uint32_t CrBeforeLf(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < length; ++i) {
    // & rather than &&: both bytes are read on every step, which lets the loop be vectorised.
    count += (start[i] == '\n') & (start[static_cast<int64_t>(i) - 1] == '\r');
  }
  return count;
}

uint32_t CrBeforeLfWholeBlocks(const uint8_t* start, uint32_t length) {
  const uint32_t scanned = (length / 16 + 1) * 16;  // every block whose start is <= end
  return CrBeforeLf(start, scanned);
}

uint32_t CrLfStopAtZeroInHead(const uint8_t* start, uint32_t length) {
  const uint32_t misalignment = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) & 15);
  const uint32_t head = misalignment == 0 ? 0 : 16 - misalignment;
  uint32_t count = 0, i = 0;
  for (; i < length && i < head; ++i) {
    if (start[i] == 0) return count;
    count += (start[i] == '\r') & (start[i + 1] == '\n');
  }
  for (; i < length; ++i) count += (start[i] == '\r') & (start[i + 1] == '\n');
  return count;
}

uint32_t CrLfInside(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 0; i + 1 < length; ++i) count += start[i] == '\r' && start[i + 1] == '\n';
  return count;
}

uint32_t LfBytes(const uint8_t* start, uint32_t length) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < length; ++i) count += start[i] == '\n';
  return count;
}

uint32_t WholeBlocks(const uint8_t*, uint32_t length) {
  return length / 16;
}

namespace {

uint32_t CountSampleOf(const uint8_t* start, uint32_t length) {
  SampleSize = length;  // this contestant takes its length from the loaded sample's size
  return orenv_CountFileLines(start);
}

}  // namespace

// The reads outside the data are the counters' own facts (counters/read_allowance.h), the same
// numbers the sample buffer and the built-in texts are checked against when they compile; the
// counting rules above are written out again here, independently of the counters.
const Contestant kContestants[4] = {
    {"orenv_CountFileLines", CountSampleOf, LfInRoundedBlocks, false, reads::kOrenvReadsBefore,
     reads::OrenvReadEnd},
    {"getlinesQX", getlinesQX, CrBeforeLf, false, reads::kQxReadsBefore, reads::QxReadEnd},
    {"getlines", getlines, CrBeforeLfWholeBlocks, true, reads::kGetlinesReadsBefore,
     reads::GetlinesReadEnd},
    {"CompteurLignes", CompteurLignes, CrLfStopAtZeroInHead, false, reads::kCompteurReadsBefore,
     reads::CompteurReadEnd},
};

}  // namespace reference
