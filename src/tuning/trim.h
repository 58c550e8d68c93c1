// White-space trimming of captured command output.
#pragma once

#include <string_view>

namespace tuning::detail {

inline constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// Returns a view into s, not a copy, so it lives only as long as s's characters. Blank input gives
// an empty view.
inline std::string_view TrimSpace(std::string_view s) {
  auto first = s.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kWhiteSpace);
  return s.substr(first, last - first + 1);
}

}  // namespace tuning::detail
