// UTF-8 decoding the way the tool's text codecs need it: one rune at a time,
// and a byte that does not start a well-formed sequence counts as one
// replacement rune of width 1, so every codec agrees on where runes begin.
#pragma once

#include <cstddef>
#include <string_view>

namespace text {

inline constexpr char32_t kRuneError = 0xFFFD;

struct Rune {
  char32_t value;  // kRuneError for a malformed byte
  size_t size;     // bytes taken: 1 to 4, never 0 for non-empty input
  bool valid;      // false when value stands for a malformed byte
};

// Decodes the rune starting at s[i]; i must be < s.size(). Overlong forms,
// surrogates and values past U+10FFFF are malformed.
Rune DecodeRune(std::string_view s, size_t i);

// White space as Unicode defines it (ASCII \t \n \v \f \r and blank, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsSpaceRune(char32_t r);

// s cut to at most max bytes, never inside a UTF-8 character.
std::string_view CutUtf8(std::string_view s, size_t max);

}  // namespace text
