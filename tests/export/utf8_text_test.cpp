// The UTF-8 sanitiser that the JSON and SVG writers share: well-formed text passes unchanged, and
// each ill-formed piece becomes exactly one U+FFFD, as Python's and browsers' decoders replace it.
#include "export/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The number of replacements depends on how far a sequence was well formed. E2 82 is a valid
// beginning, so when cut short it becomes one U+FFFD. In E0 9F BF the 9F may not follow E0, so E0
// is replaced alone and the two continuation bytes that are left get one each: three in all.
TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachIllFormedPiece) {
  using namespace std::string_literals;
  const std::string fffd = "\xEF\xBF\xBD";
  // The s suffix on the case with a zero byte keeps the whole text; a plain literal would be cut
  // at that byte when converted to std::string.
  const struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII with a zero byte and controls", "a\0b\r\n\t"s, "a\0b\r\n\t"s},
      {"two-, three- and four-byte sequences at their limits",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"a Latin-1 file name", "caf\xE9.txt", "caf" + fffd + ".txt"},
      {"a lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"bytes that start nothing", "\xC0\xC1\xF5\xFF", fffd + fffd + fffd + fffd},
      {"overlong forms", "\xC0\xAF\xE0\x9F\xBF", fffd + fffd + fffd + fffd + fffd},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", fffd + fffd + fffd + fffd},
      {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"a sequence cut short by another character", "\xE2\x82z", fffd + "z"},
      {"a sequence cut short by the end", "ok\xF0\x9F\x98", "ok" + fffd},
      {"a lead byte after a cut sequence starts anew", "\xE2\xC3\xA4", fffd + "\xC3\xA4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.what;
}

}  // namespace
