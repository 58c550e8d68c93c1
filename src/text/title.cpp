#include "text/title.h"

#include "text/utf8.h"

namespace text {
namespace {

bool AsciiWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string Title(std::string_view s) {
  std::string out(s);
  bool after_separator = true;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (after_separator && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
      after_separator = !AsciiWordChar(c);
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    after_separator = r.valid && IsSpaceRune(r.value);
    i += r.size;
  }
  return out;
}

}  // namespace text
