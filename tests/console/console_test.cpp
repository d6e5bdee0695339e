// Decimal text and the two text lengths.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(FormatDecimal, WritesSignedDecimalText) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {-1, "-1"},
      {100, "100"},
      {-2375, "-2375"},
      {999999, "999999"},
      {1000000, "1000000"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const auto& c : cases) {
    char buffer[kNumberBufferSize];
    std::memset(buffer, '#', sizeof buffer);
    FormatDecimal(c.value, buffer);
    EXPECT_STREQ(buffer, c.text) << "value " << c.value;
  }
}

// Both lengths agree for every length and every start alignment, whatever the text's bytes: ASCII,
// and bytes from 0x80 up, which a zero-byte test that forgets the "& ~x" takes for zeros (any byte
// from 0x81 on). The bytes after the terminator are the text's byte too, never zero.
TEST(TextLength, BothLengthsAgreeForEveryLengthAlignmentAndByte) {
  const struct {
    const char* what;
    char byte;
  } texts[] = {
      {"ASCII", 'a'},   {"0x80", '\x80'}, {"0x81", '\x81'}, {"Latin-1 e acute", '\xE9'},
      {"0xFF", '\xFF'},
  };
  alignas(16) char buffer[96];
  for (const auto& t : texts) {
    for (size_t alignment = 0; alignment < 8; ++alignment) {
      for (size_t length = 0; length < 48; ++length) {
        std::memset(buffer, t.byte, sizeof buffer);
        char* text = buffer + alignment;
        text[length] = 0;
        EXPECT_EQ(TextLength(text), length)
            << t.what << ", alignment " << alignment << ", length " << length;
        EXPECT_EQ(TextLengthWords(text), length)
            << t.what << ", alignment " << alignment << ", length " << length;
      }
    }
  }
}

// A 0x01 byte just above the terminator makes a false flag above the true one: the lowest flag
// still wins.
TEST(TextLength, WordsIgnoreFalseFlagsAboveTheZeroByte) {
  alignas(4) const char text[8] = {'a', 0, 1, 1, 'b', 'c', 'd', 0};
  EXPECT_EQ(TextLengthWords(text), 1u);
  alignas(4) const char high[8] = {'a', 'b', 'c', 0, 1, 1, 1, 0};
  EXPECT_EQ(TextLengthWords(high), 3u);
}

}  // namespace
