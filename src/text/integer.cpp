#include "text/integer.h"

#include <limits>

#include "text/ascii.h"

namespace text {
namespace {

// The value of c as a digit of any base up to 36, or 36 for no digit.
unsigned digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  c = ToLower(c);
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10;
  return 36;
}

// Underscores may only stand between digits, or between a base prefix and a
// digit; s is the number without its sign.
bool underscoresWellPlaced(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (ToLower(s[1]) == 'b' || ToLower(s[1]) == 'o' || ToLower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = ToLower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && ToLower(c) >= 'a' && ToLower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// The digits' magnitude in base; with underscores allowed they are skipped
// here and their places checked by the caller.
std::expected<uint64_t, IntFault> readMagnitude(std::string_view digits, unsigned base, bool underscores,
                                                bool& sawUnderscore) {
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  uint64_t n = 0;
  for (const char c : digits) {
    if (c == '_' && underscores) {
      sawUnderscore = true;
      continue;
    }
    const unsigned digit = digitValue(c);
    if (digit >= base) return std::unexpected(IntFault::syntax);
    if (n >= cutoff) return std::unexpected(IntFault::range);
    n *= base;
    const uint64_t next = n + digit;
    if (next < n) return std::unexpected(IntFault::range);
    n = next;
  }
  return n;
}

}  // namespace

std::expected<int64_t, IntFault> ParseInt(std::string_view s, IntSyntax syntax) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::unexpected(IntFault::syntax);
  const std::string_view number = s;

  unsigned base = 10;
  const bool underscores = syntax == IntSyntax::option;
  if (syntax == IntSyntax::answer && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o')) {
    base = s[1] == 'x' ? 16 : 8;
    s.remove_prefix(2);
  } else if (syntax == IntSyntax::option && s[0] == '0') {
    // A base prefix counts only with something after it; any other leading 0
    // means octal.
    const char prefix = s.size() >= 3 ? ToLower(s[1]) : '\0';
    base = prefix == 'b' ? 2 : prefix == 'x' ? 16 : 8;
    s.remove_prefix(prefix == 'b' || prefix == 'o' || prefix == 'x' ? 2 : 1);
  }

  bool sawUnderscore = false;
  auto magnitude = readMagnitude(s, base, underscores, sawUnderscore);
  if (!magnitude) return std::unexpected(magnitude.error());
  if (sawUnderscore && !underscoresWellPlaced(number)) return std::unexpected(IntFault::syntax);
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative ? *magnitude > kLimit : *magnitude >= kLimit) return std::unexpected(IntFault::range);
  return static_cast<int64_t>(negative ? uint64_t{0} - *magnitude : *magnitude);
}

}  // namespace text
