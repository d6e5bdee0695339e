// The sample buffer, loading a file into it, and the built-in sample.
#include "harness/sample.h"

#include <cstring>
#include <vector>

#include "counters/counters.h"
#include "harness/xorshift.h"

uint32_t SampleSize = 0;
uint8_t* SampleBuffer = nullptr;
uint32_t SampleBufferCapacity = 0;

namespace {

uint8_t* designedStart = nullptr;  // SampleBuffer as allocated, before any PlaceSample

}  // namespace

bool AllocateSampleBuffer(uint32_t capacity) {
  // 16 more bytes than the margins and capacity, so the start can be rounded up to a multiple of
  // 16 whatever the allocation's own alignment, and a page more for PlaceSample to move it by.
  uint8_t* base = platform::AllocateZeroed(size_t{kSampleLeadMargin} + capacity +
                                           kSampleTailMargin + 16 + kSamplePage);
  if (base == nullptr) return false;
  const uintptr_t lead = reinterpret_cast<uintptr_t>(base) + kSampleLeadMargin;
  SampleBuffer = base + ((lead + 15) & ~uintptr_t{15}) - reinterpret_cast<uintptr_t>(base);
  designedStart = SampleBuffer;
  SampleBufferCapacity = capacity;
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

namespace {

// The sample buffer for a sample of size bytes: the one there is when it is large enough, back at
// its designed start and cleared with the page PlaceSample may use, so that every byte past the
// new sample is zero; or a new one.
uint8_t* BufferFor(uint32_t size) {
  const uint32_t capacity = SampleCapacityFor(size);
  if (SampleBuffer != nullptr && SampleBufferCapacity >= capacity) {
    SampleBuffer = designedStart;
    std::memset(SampleBuffer, 0, size_t{SampleBufferCapacity} + kSamplePage);
    return SampleBuffer;
  }
  return AllocateSampleBuffer(capacity) ? SampleBuffer : nullptr;
}

// Standard input read to its end in chunks, which are copied into a buffer of the total's size
// once it is known: a pipe tells no size beforehand, and a chunk list never holds more than one
// chunk past largest.
platform::LoadResult LoadStandardInput(uint32_t largest) {
  constexpr uint32_t kChunk = uint32_t{1} << 20;
  platform::LoadResult result = {platform::LoadStatus::kOk, 0, 0};
  std::vector<std::vector<uint8_t>> chunks;
  for (bool end = false; !end && result.fileSize <= largest;) {
    chunks.emplace_back(kChunk);
    uint32_t filled = 0;
    while (filled < kChunk) {
      const int64_t n = platform::ReadStandardInput(chunks.back().data() + filled, kChunk - filled);
      if (n < 0) return {platform::LoadStatus::kOtherError, result.fileSize + filled, 0};
      if (n == 0) {
        end = true;
        break;
      }
      filled += static_cast<uint32_t>(n);
    }
    chunks.back().resize(filled);
    result.fileSize += filled;
  }
  if (result.fileSize > largest) {
    result.status = platform::LoadStatus::kTooLarge;
    return result;
  }
  uint8_t* buffer = BufferFor(static_cast<uint32_t>(result.fileSize));
  if (buffer == nullptr) {
    result.status = platform::LoadStatus::kNoMemory;
    return result;
  }
  for (std::vector<uint8_t>& chunk : chunks) {
    std::memcpy(buffer + result.bytesRead, chunk.data(), chunk.size());
    result.bytesRead += static_cast<uint32_t>(chunk.size());
    std::vector<uint8_t>().swap(chunk);  // each chunk goes as soon as it is copied
  }
  return result;
}

}  // namespace

platform::LoadResult LoadSample(const char* path, uint32_t largest) {
  const bool fromStdin = std::strcmp(path, kStandardInputSample) == 0;
  const platform::LoadResult result =
      fromStdin ? LoadStandardInput(largest) : platform::LoadFile(path, largest, BufferFor);
  if (result.status == platform::LoadStatus::kOk) {
    SampleSize = result.bytesRead;
  } else {
    // Keep the promise that every byte past the sample is zero, even after a partial read.
    if (result.bytesRead > 0) std::memset(SampleBuffer, 0, result.bytesRead);
    SampleSize = 0;
  }
  return result;
}

namespace {

// "the 1000000-byte sample buffer of the designed run" or "the largest sample, 1073741824 bytes".
std::string LimitText(uint32_t largest) {
  if (largest == kSampleCapacity) {
    return "the " + std::to_string(kSampleCapacity) + "-byte sample buffer of the designed run";
  }
  return "the largest sample, " + std::to_string(largest) + " bytes";
}

// What lets a sample past the designed buffer be timed; empty past the largest sample.
std::string WayRound(uint32_t largest) {
  if (largest != kSampleCapacity) return "";
  return "; any option times a sample of up to " + std::to_string(kLargestSample) +
         " bytes, e.g. --repeat 1";
}

}  // namespace

std::string DescribeLoadFailure(const platform::LoadResult& result, const char* path,
                                uint32_t largest) {
  using platform::LoadStatus;
  const bool fromStdin = std::strcmp(path, kStandardInputSample) == 0;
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
      if (fromStdin) {
        return "standard input holds more than " + LimitText(largest) + WayRound(largest);
      }
      return std::to_string(result.fileSize) + " bytes, larger than " + LimitText(largest) +
             WayRound(largest);
    case LoadStatus::kNoMemory:
      return "no memory for a sample buffer of " +
             std::to_string(SampleCapacityFor(static_cast<uint32_t>(result.fileSize))) + " bytes";
    case LoadStatus::kShortRead:
      return "short read: " + std::to_string(result.bytesRead) + " of " +
             std::to_string(result.fileSize) + " bytes";
    case LoadStatus::kLongRead:
      return "holds more bytes than its reported size of " + std::to_string(result.fileSize);
    case LoadStatus::kOtherError:
      break;
  }
  return fromStdin ? "standard input cannot be read" : "cannot be read";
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

std::optional<uint32_t> WholeLinesSize(const uint8_t* text, uint32_t size, uint32_t bytes) {
  // The LF of the last pair lies at index end - 1 with end <= bytes, its CR at end - 2.
  for (uint32_t end = bytes < size ? bytes : size; end >= 2; --end) {
    if (text[end - 1] == '\n' && text[end - 2] == '\r') return end;
  }
  return std::nullopt;
}

std::string CutSample(uint32_t bytes) {
  if (bytes > SampleSize) {
    return "--size " + std::to_string(bytes) + " is more than the sample's " +
           std::to_string(SampleSize) + " bytes";
  }
  const std::optional<uint32_t> cut = WholeLinesSize(SampleBuffer, SampleSize, bytes);
  if (!cut) {
    return "--size " + std::to_string(bytes) + ": no CR LF line end in the sample's first " +
           std::to_string(bytes) + " bytes, so no whole line to time";
  }
  std::memset(SampleBuffer + *cut, 0, SampleSize - *cut);
  SampleSize = *cut;
  return "";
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
