// Whole numbers written as text: the menu keys the operator types, the
// integers of the service's answers and the numeric command-line options all
// go through this one reader, each with the syntax its source allows.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace text {

enum class IntSyntax {
  // An optional + or -, then decimal digits only.
  decimal,
  // An optional + or -, then decimal digits, or 0x and hexadecimal digits,
  // or 0o and octal digits (the integers of the service's answers).
  answer,
  // An optional + or -, then 0b, 0o or 0x (either case) and digits of that
  // base, or a leading 0 for octal, or decimal digits; single underscores may
  // stand between digits and after a base prefix (the command line).
  option,
};

// syntax: the text is no number of that syntax; range: it is one, but does
// not fit in 64 bits with its sign.
enum class IntFault { syntax, range };

// The signed 64-bit value of s. A magnitude too large for 64 bits is a range
// fault even when a later byte would make it no number at all.
std::expected<int64_t, IntFault> ParseInt(std::string_view s, IntSyntax syntax);

}  // namespace text
