// Console output, text lengths, decimal text and the key wait, on top of the platform layer.
#include "console/console.h"

#include <cstring>

#include "platform/interrupts.h"
#include "platform/platform.h"

namespace {

bool reportSilenced = false;
bool keyWaitSkipped = false;

}  // namespace

uint32_t PrintText(const char* text) {
  return reportSilenced ? 0 : platform::WriteStdout(text, TextLengthWords(text));
}

void SilenceReport() {
  reportSilenced = true;
}

uint32_t PrintErrorText(const char* text) {
  return platform::WriteStderr(text, TextLengthWords(text));
}

void PrintDecimal(int32_t value) {
  char number[kNumberBufferSize] = {};  // zeroed, so the word-wise length never meets stale bytes
  FormatDecimal(value, number);
  PrintText(number);
}

uint32_t TextLength(const char* text) {
  for (uint32_t offset = 0;; offset += 4) {
    if (text[offset] == 0) return offset;
    if (text[offset + 1] == 0) return offset + 1;
    if (text[offset + 2] == 0) return offset + 2;
    if (text[offset + 3] == 0) return offset + 3;
  }
}

namespace {

// A byte of x is zero when its flag bit is set here. The lowest flag is always a true zero byte;
// a flag above it may be false (a 0x01 byte above a zero borrows), one below it never is.
inline uint32_t ZeroByteFlags(uint32_t x) {
  return (x - 0x01010101u) & ~x & 0x80808080u;
}

// Offset (0 to 3) of the lowest flagged byte, by the two-step test: first which half, then which
// byte of the remaining pair.
inline uint32_t FirstFlaggedByte(uint32_t flags) {
  uint32_t offset = 0;
  if ((flags & 0x8080u) == 0) {  // both low bytes clear: the zero is the third or fourth byte
    flags >>= 16;
    offset = 2;
  }
  return offset + ((flags & 0x80u) ? 0 : 1);
}

// The aligned word that holds a text's last bytes may extend past the zero byte into bytes that
// the address sanitizer counts as outside the object. They are inside the same aligned word, hence
// inside the same page, so the read is safe on the machine, and this one load is exempt from the
// check.
__attribute__((no_sanitize("address"))) uint32_t LoadWord(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;  // little-endian: byte 0 of the text is the low byte
}

}  // namespace

uint32_t TextLengthWords(const char* text) {
  const char* p = text;
  // Bytes before the first 4-byte boundary one at a time, so every word read below is aligned.
  for (; (reinterpret_cast<uintptr_t>(p) & 3) != 0; ++p) {
    if (*p == 0) return static_cast<uint32_t>(p - text);
  }
  for (;; p += 16) {  // four aligned words per pass
#pragma GCC unroll 4
    for (int word = 0; word < 4; ++word) {
      const uint32_t flags = ZeroByteFlags(LoadWord(p + 4 * word));
      if (flags != 0) return static_cast<uint32_t>(p - text) + 4 * word + FirstFlaggedByte(flags);
    }
  }
}

void FormatDecimal(int32_t value, char* buffer) {
  if (value == 0) {
    buffer[0] = '0';
    buffer[1] = 0;
    return;
  }
  char* digits = buffer;
  // The magnitude as unsigned 32 bits, so that -2147483648 has one too.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *digits++ = '-';
    magnitude = 0u - magnitude;
  }
  char* p = digits;
  while (magnitude != 0) {
    // magnitude / 10 without a divide: 0xCCCCCCCD / 2^35 is 1/10 closely enough for every 32-bit
    // value.
    const uint32_t quotient =
        static_cast<uint32_t>((static_cast<uint64_t>(magnitude) * 0xCCCCCCCDu) >> 35);
    *p++ = static_cast<char>('0' + (magnitude - quotient * 10));
    magnitude = quotient;
  }
  *p = 0;
  for (char* q = p - 1; digits < q; ++digits, --q) {  // least significant digit came first
    const char swap = *digits;
    *digits = *q;
    *q = swap;
  }
}

void SkipKeyWait() {
  keyWaitSkipped = true;
}

int WaitKey() {
  if (keyWaitSkipped || !platform::BeginKeyWait()) return -1;
  do {
    platform::SleepMilliseconds(1);  // the first sleep comes before the first question
    // Ctrl-C in a Windows console reaches the interrupt handler, not the wait (a POSIX wait
    // handles its signals itself): the run ends as an interrupted one.
    if (platform::Interrupted()) {
      platform::EndKeyWait();
      platform::EndIfInterrupted();
    }
  } while (!platform::KeyWaiting());
  const int key = platform::ReadKey();
  platform::EndKeyWait();
  return key;
}
