// The UTF-8 sanitiser, by the well-formed byte sequences of the Unicode Standard (its table 3-7).
#include "export/utf8_text.h"

#include <cstddef>
#include <cstdint>

std::string ValidUtf8(std::string_view text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // How many continuation bytes the lead byte calls for, and the range of the first of them:
    // the narrower ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates and code
    // points past U+10FFFF. 80 to C1 and F5 to FF start nothing.
    size_t needed = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    size_t fitting = 0;  // continuation bytes in range, up to the first that is not
    while (fitting < needed && i + 1 + fitting < text.size()) {
      const uint8_t next = static_cast<uint8_t>(text[i + 1 + fitting]);
      if (next < low || next > high) break;
      low = 0x80;  // only the first continuation byte has a narrower range
      high = 0xBF;
      ++fitting;
    }
    if (needed != 0 && fitting == needed) {
      out.append(text.substr(i, 1 + needed));
    } else {
      out += kReplacement;  // one for the lead and the continuation bytes that fitted
    }
    i += 1 + fitting;
  }
  return out;
}
