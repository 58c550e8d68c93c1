// Title case as the reports use it for labels and metric names.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Upper-cases every ASCII letter that starts the text or follows a
// separator; all else stays as it is. Separators are the ASCII characters
// other than letters, digits and underscore, and the non-ASCII white-space
// characters. A non-ASCII letter (or any other non-space character, a
// malformed byte included) is not a separator.
std::string Title(std::string_view s);

}  // namespace text
