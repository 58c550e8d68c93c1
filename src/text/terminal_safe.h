// Text from outside (service answers, the policy, program output) made safe
// to write to a terminal: a control character in it could otherwise move
// the cursor, recolour the screen or retitle the window.
#pragma once

#include <string>
#include <string_view>

namespace text {

// s with every C0 control character and DEL written as \xNN, every C1
// control (U+0080..U+009F) as \u00NN, and a backslash that would start such
// an escape doubled, so that the shown text cannot be mistaken for another.
// Everything else, malformed bytes included, stays as it is.
std::string TerminalSafe(std::string_view s);

}  // namespace text
