/*
 * Rewrites bytes for use in URLs: both public functions run the one loop in Escape and differ in
 * which bytes stay and in how a blank is written.
 */
#include "text/url.h"

namespace text {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

template <typename Keep>
std::string Escape(std::string_view s, bool blank_as_plus, Keep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out += ch;
    } else if (blank_as_plus && c == ' ') {
      out += '+';
    } else {
      // The slash, 0x2F, splits into the digits 2 and F and gives %2F; esc has no closing zero, so
      // its length is passed along.
      const char esc[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
      out.append(esc, 3);
    }
  }
  return out;
}

}  // namespace

std::string PathEscape(std::string_view segment) {
  return Escape(segment, false, [](unsigned char c) {
    return Unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
  });
}

std::string QueryEscape(std::string_view value) { return Escape(value, true, Unreserved); }

}  // namespace text
