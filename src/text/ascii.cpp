/*
 * Trims by narrowing views, so the caller's text must outlive the results; only ToLower copies.
 */
#include "text/ascii.h"

namespace text {

std::string_view TrimSpace(std::string_view s) { return Trim(s, kAsciiSpace); }

std::string_view Trim(std::string_view s, std::string_view set) {
  const size_t first = s.find_first_not_of(set);
  // An empty or wholly trimmed s stops here, as substr at npos would throw.
  if (first == std::string_view::npos) return {};
  // With blanks trimmed from "  ab ", first is 2 and the last kept byte 3, giving length 2.
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

std::string_view TrimLineEnds(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLower(c);
  return out;
}

}  // namespace text
