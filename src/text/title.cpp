#include "text/title.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "text/utf8.h"

namespace text {
namespace {

bool AsciiWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The single-character title-case mapping of ICU's character database. A
// title case can take another number of bytes than its letter ("ı" has two,
// its "I" one).
void AppendTitleRune(std::string& out, char32_t r) {
  const UChar32 t = u_totitle(static_cast<UChar32>(r));
  uint8_t buf[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, t);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace

std::string Title(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool after_separator = true;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += after_separator && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
      after_separator = !AsciiWordChar(c);
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    if (after_separator && r.valid) {
      AppendTitleRune(out, r.value);
    } else {
      out.append(s, i, r.size);
    }
    after_separator = r.valid && IsSpaceRune(r.value);
    i += r.size;
  }
  return out;
}

}  // namespace text
