/*
 * Wraps a value in single quotes, closing and reopening them around each embedded one: a'b gives
 * 'a'\''b'.
 */
#include "text/shell_quote.h"

namespace text {

std::string ShellWord(std::string_view value) {
  if (value.empty()) return {};
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace text
