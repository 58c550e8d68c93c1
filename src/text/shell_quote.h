// Values put into command lines travel as one shell word each.
#pragma once

#include <string>
#include <string_view>

namespace text {

// 'value' with every ' written as '\''; an empty value gives the empty text,
// so the command line reads as if the value had not been given.
std::string ShellWord(std::string_view value);

}  // namespace text
