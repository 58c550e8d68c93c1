// Paths split at their last slash, as text: no file system is asked.
#pragma once

#include <string>
#include <string_view>

namespace text {

// What follows the last slash; the whole path when it has none.
std::string_view BaseName(std::string_view path);
// What precedes the last slash: "." when there is none, "/" when it is the
// first byte.
std::string DirectoryOf(std::string_view path);

}  // namespace text
