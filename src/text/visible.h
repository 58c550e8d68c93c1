// Values from outside (service answers, the agent's policy, what outside
// programs print) shown on the operator's terminal or written into the log:
// their control bytes are written as visible escapes, so that a value can
// neither drive the terminal (colours, window titles, cursor moves), nor
// start a line of its own, nor show itself in another order than it has.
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
// - a character that steers the display (SteersDisplay: a C1 control, the
//   UTF-8 bytes C2 80..C2 9F, or a bidirectional control) as \u and four
//   lower-case hex digits: U+009B is \u009b, U+202E is \u202e;
// - every byte that does not begin a well-formed UTF-8 sequence as \xHH.
//   Such a byte is no character a terminal can show, and on a terminal that
//   reads 8-bit codes a bare 0x80..0x9F is itself a C1 control, so none of
//   them is passed on.
// Everything else, the backslash included, is copied unchanged: an ordinary
// value reads exactly as before. The form is for people; it is not meant to
// be turned back into the value.
// Characters that are well-formed text and yet steer how a terminal shows
// what follows: the C1 controls (U+0080..U+009F; U+009B starts a control
// sequence on many terminals) and the bidirectional embeddings, overrides
// and isolates (U+202A..U+202E, U+2066..U+2069), with which a value would be
// shown in an order other than its own ("txt.exe" as "exe.txt"). Every
// output form writes them as escapes: this form, and the JSON strings.
bool SteersDisplay(char32_t rune);

void AppendVisible(std::string& out, std::string_view s, LineEnds lineEnds = LineEnds::Escape);
std::string Visible(std::string_view s, LineEnds lineEnds = LineEnds::Escape);

// What an outside program printed, quoted inside a message of ours: without
// the line ends that close its last line, the rest as Visible writes a value,
// so that the message stays one line however many lines the program wrote.
std::string VisibleOutput(std::string_view printed);

}  // namespace text
