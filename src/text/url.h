// Escaping of values placed into request URLs.
#pragma once

#include <string>
#include <string_view>

namespace text {

// One path segment: ASCII letters, digits and - _ . ~ $ & + : = @ stay;
// every other byte (/ ; , ? blank, each byte of a non-ASCII character) is
// written as %XX with upper-case hex. "a/b c" gives "a%2Fb%20c".
std::string PathEscape(std::string_view segment);

// One query value: a blank becomes +, ASCII letters, digits and - _ . ~
// stay, every other byte is written as %XX with upper-case hex, so that an
// ID holding & or # cannot change the meaning of the query.
std::string QueryEscape(std::string_view value);

}  // namespace text
