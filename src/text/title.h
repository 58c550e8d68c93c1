// Title case as the reports use it for labels and metric names.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Turns every character that starts the text or follows a separator into
// its Unicode title case ("ǆ" becomes "ǅ", "é" "É", "ω" "Ω"); all else stays
// as it is. Separators are the ASCII characters other than letters, digits
// and underscore, and the non-ASCII white-space characters (the no-break
// space included). Any other non-ASCII character (letters, marks, symbols,
// a malformed byte) joins the word.
std::string Title(std::string_view s);

}  // namespace text
