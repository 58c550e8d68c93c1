// ASCII-only case and white-space helpers: command output, operator answers
// and the service's words are matched byte for byte, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The ASCII white space: blank, \t, \n, \v, \f and \r.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// s without ASCII white space at either end; a view into s.
std::string_view TrimSpace(std::string_view s);

// s with the ASCII letters A-Z lower-cased; every other byte as it is.
std::string ToLower(std::string_view s);

}  // namespace text
