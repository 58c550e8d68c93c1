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
// s without the bytes of set at either end; a view into s.
std::string_view Trim(std::string_view s, std::string_view set);
// s without the line ends (\n and \r) that close it: what a program printed,
// as one value.
std::string_view TrimLineEnds(std::string_view s);

// c lower-cased when it is one of the ASCII letters A-Z, else as it is.
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// c upper-cased when it is one of the ASCII letters a-z, else as it is.
constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// s with the ASCII letters A-Z lower-cased; every other byte as it is.
std::string ToLower(std::string_view s);

}  // namespace text
