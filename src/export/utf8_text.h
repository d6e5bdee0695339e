// Text from outside the program (a processor's brand text, a file name as the system passed it)
// made fit for the output files, which are UTF-8 by their formats: the one sanitiser that the JSON
// and SVG writers share.
#pragma once

#include <string>
#include <string_view>

// The text with every ill-formed piece replaced by U+FFFD: a byte that starts no UTF-8 sequence
// (such as a Latin-1 letter), or the longest start of a sequence that is cut short, overlong, a
// surrogate or past U+10FFFF, each becomes one U+FFFD, as Unicode recommends. Well-formed text
// comes back unchanged. Any bytes, zero bytes included.
std::string ValidUtf8(std::string_view text);
