// Values from outside (service answers, the agent's policy) shown on the
// operator's terminal or written into the log: their control bytes are
// written as visible escapes, so that a value can neither drive the terminal
// (colours, window titles, cursor moves) nor start a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace text {

enum class LineEnds {
  Escape,  // a value: its line ends are escaped like every other control
  Keep,    // a text whose line feeds are its own layout: \n stays as it is
};

// Copies s, writing instead:
// - \n \r \t as those two characters each (under LineEnds::Keep, \n stays);
// - every other C0 control (0x00..0x1F) and DEL (0x7F) as \xHH, lower-case
//   hex: ESC is \x1b;
// - a C1 control (U+0080..U+009F, the UTF-8 bytes C2 80..C2 9F) as \u00HH;
// - every byte that does not begin a well-formed UTF-8 sequence as \xHH.
//   Such a byte is no character a terminal can show, and on a terminal that
//   reads 8-bit codes a bare 0x80..0x9F is itself a C1 control, so none of
//   them is passed on.
// Everything else, the backslash included, is copied unchanged: an ordinary
// value reads exactly as before. The form is for people; it is not meant to
// be turned back into the value.
void AppendVisible(std::string& out, std::string_view s, LineEnds lineEnds = LineEnds::Escape);
std::string Visible(std::string_view s, LineEnds lineEnds = LineEnds::Escape);

}  // namespace text
