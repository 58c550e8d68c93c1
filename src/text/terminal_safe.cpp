/*
 * Copies text byte by byte into a new string, putting visible escapes in place of control
 * characters and doubling backslashes that could pass for one.
 */
#include "text/terminal_safe.h"

#include <fmt/format.h>

namespace text {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// C1 controls in UTF-8: 0xC2 followed by 0x80..0x9F.
bool isC1At(std::string_view s, size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 && static_cast<unsigned char>(s[i + 1]) <= 0x9F;
}

}  // namespace

std::string TerminalSafe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (isControl(c)) {
      out += fmt::format("\\x{:02x}", c);
    } else if (isC1At(s, i)) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(s[i + 1]));
      ++i;
    } else if (c == '\\' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'u')) {
      // A literal \x41 in the input comes out as \\x41.
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace text
