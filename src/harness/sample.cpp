// The sample buffer, loading a file into it, and the built-in sample.
#include "harness/sample.h"

#include <cstring>

#include "console/console.h"
#include "counters/counters.h"
#include "harness/xorshift.h"

uint32_t SampleSize = 0;
uint8_t* SampleBuffer = nullptr;

namespace {

uint8_t* designedStart = nullptr;  // SampleBuffer as allocated, before any PlaceSample

}  // namespace

bool AllocateSampleBuffer() {
  // 16 more bytes than the margins and capacity, so the start can be rounded up to a multiple of
  // 16 whatever the allocation's own alignment, and a page more for PlaceSample to move it by.
  uint8_t* base = platform::AllocateZeroed(kSampleLeadMargin + kSampleCapacity + kSampleTailMargin +
                                           16 + kSamplePage);
  if (base == nullptr) return false;
  const uintptr_t lead = reinterpret_cast<uintptr_t>(base) + kSampleLeadMargin;
  SampleBuffer = base + ((lead + 15) & ~uintptr_t{15}) - reinterpret_cast<uintptr_t>(base);
  designedStart = SampleBuffer;
  return true;
}

uint32_t PlaceSample(uint32_t pageOffset) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(designedStart) % kSamplePage;
  const uintptr_t to = pageOffset % kSamplePage & ~uintptr_t{kSampleAlignment - 1};
  uint8_t* const start = designedStart + (to + kSamplePage - from) % kSamplePage;
  // The bytes between the two starts are zero where nothing was loaded, and the bytes past the
  // loaded ones are zero, so moving the sample and zeroing what it leaves behind keeps both.
  std::memmove(start, SampleBuffer, SampleSize);
  if (start > SampleBuffer) {
    std::memset(SampleBuffer, 0, static_cast<size_t>(start - SampleBuffer));
  } else if (start < SampleBuffer) {
    std::memset(start + SampleSize, 0, static_cast<size_t>(SampleBuffer - start));
  }
  SampleBuffer = start;
  return static_cast<uint32_t>(to);
}

platform::LoadResult LoadSample(const char* path) {
  const platform::LoadResult result = platform::LoadFile(path, SampleBuffer, kSampleCapacity);
  if (result.status == platform::LoadStatus::kOk) {
    SampleSize = result.bytesRead;
  } else {
    // Keep the promise that every byte past the sample is zero, even after a partial read.
    std::memset(SampleBuffer, 0, result.bytesRead);
    SampleSize = 0;
  }
  return result;
}

const char* DescribeLoadFailure(const platform::LoadResult& result, char* scratch) {
  using platform::LoadStatus;
  char number[kNumberBufferSize] = {};
  switch (result.status) {
    case LoadStatus::kOk:
      return "loaded";
    case LoadStatus::kNotFound:
      return "no such file";
    case LoadStatus::kNoAccess:
      return "permission denied";
    case LoadStatus::kNotRegular:
      return "not a regular file";
    case LoadStatus::kTooLarge:
      return "larger than the 1000000-byte sample buffer";
    case LoadStatus::kShortRead:
      std::strcpy(scratch, "short read: ");
      FormatDecimal(static_cast<int32_t>(result.bytesRead), number);
      std::strcat(scratch, number);
      std::strcat(scratch, " of ");
      FormatDecimal(static_cast<int32_t>(result.fileSize), number);
      std::strcat(scratch, number);
      std::strcat(scratch, " bytes");
      return scratch;
    case LoadStatus::kLongRead:
      std::strcpy(scratch, "holds more bytes than its reported size of ");
      FormatDecimal(static_cast<int32_t>(result.fileSize), number);
      std::strcat(scratch, number);
      return scratch;
    case LoadStatus::kOtherError:
      break;
  }
  return "cannot be read";
}

namespace {

// The generator is deterministic, so the sample is the same on every run and build.
using Random = XorShift32;

constexpr const char* kWords[] = {
    "HANDLE",  "DWORD",  "WINAPI", "LPVOID",    "struct",   "count", "buffer", "offset", "index",
    "window",  "lines",  "flags",  "length",    "unsigned", "const", "return", "value",  "status",
    "INVALID", "DEVICE", "FILE",   "ATTRIBUTE", "NORMAL",   "MAX",   "PATH",   "ERROR",  "SUCCESS"};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

struct Writer {
  uint8_t* out;
  uint32_t size;
  void Put(const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(out + size, text, n);
    size += static_cast<uint32_t>(n);
  }
  void PutHex(uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
      out[size++] = static_cast<uint8_t>("0123456789ABCDEF"[(value >> shift) & 15]);
    }
  }
  void EndLine() {
    out[size++] = '\r';
    out[size++] = '\n';
  }
};

// Words of free text until the line would pass width characters.
void PutWords(Writer& w, Random& random, uint32_t lineStart, uint32_t width) {
  for (;;) {
    const char* word = kWords[random.Below(kWordCount)];
    if (w.size - lineStart + 1 + std::strlen(word) > width) return;
    w.Put(" ");
    w.Put(word);
  }
}

// One line of an include file: a blank, a comment, a definition or an indented member.
void PutLine(Writer& w, Random& random) {
  const uint32_t start = w.size;
  switch (random.Below(10)) {
    case 0:  // blank line
      break;
    case 1:
    case 2:  // comment of 10 to 120 characters
      w.Put(";");
      PutWords(w, random, start, 10 + random.Below(111));
      break;
    case 3:
    case 4:
    case 5:  // definition
      w.Put("#define ");
      w.Put(kWords[random.Below(kWordCount)]);
      w.Put("_");
      w.Put(kWords[random.Below(kWordCount)]);
      w.Put(" 0x");
      w.PutHex(random.Next(), 1 + static_cast<int>(random.Below(8)));
      break;
    default:  // indented member, 1 to 3 levels
      for (uint32_t level = 1 + random.Below(3); level > 0; --level) w.Put("    ");
      w.Put(kWords[random.Below(kWordCount)]);
      PutWords(w, random, start, 16 + random.Below(40));
      w.Put(";");
      break;
  }
  w.EndLine();
}

}  // namespace

uint32_t GenerateBuiltinSample(uint8_t* out, uint32_t capacity) {
  if (capacity < kBuiltinSampleSize) return 0;
  Writer w = {out, 0};
  Random random = {0x2545F491u};
  // No generated line is longer than 122 bytes with its CR LF, so this leaves 119 to 240 to fill.
  while (w.size < kBuiltinSampleSize - 240) PutLine(w, random);
  // Finish on exactly kBuiltinSampleSize bytes with one comment line of filler, or two of half
  // the rest each, none longer than 120 characters.
  while (w.size < kBuiltinSampleSize) {
    const uint32_t left = kBuiltinSampleSize - w.size;
    const uint32_t body = (left <= 122 ? left : left / 2) - 2;  // bytes before the CR LF
    for (uint32_t i = 0; i < body; ++i) out[w.size++] = i == 0 ? ';' : '-';
    w.EndLine();
  }
  return w.size;
}

void LoadBuiltinSample() {
  SampleSize = GenerateBuiltinSample(SampleBuffer, kSampleCapacity);
}

SampleFacts ReadSampleFacts(const uint8_t* text, uint32_t size) {
  SampleFacts facts;
  // FNV-1a, 64-bit: xor each byte into the hash, then multiply by the FNV prime.
  uint64_t hash = 0xCBF29CE484222325u;  // the offset basis
  for (uint32_t i = 0; i < size; ++i) {
    hash = (hash ^ text[i]) * 0x100000001B3u;
    if (text[i] == '\n') {
      ++facts.lfBytes;
      if (i > 0 && text[i - 1] == '\r') ++facts.crLfPairs;
    }
  }
  facts.fnv1a64 = hash;
  return facts;
}

std::string SampleNote(const SampleFacts& facts) {
  if (facts.lfBytes == 0 || facts.crLfPairs != 0) return "";
  return "the sample has no CR LF pairs, so contestants 2 to 4, which count CR LF, find none";
}
