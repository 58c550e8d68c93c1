#include "text/json.h"

#include <array>

#include "text/utf8.h"
#include "text/visible.h"

namespace text {
namespace {

// 0: copied as is; 1: needs attention (escape or UTF-8 check).
constexpr std::array<unsigned char, 256> kSpecial = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 1;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
  return t;
}();

constexpr char kHex[] = "0123456789abcdef";

// \uHHHH, lower-case, for a character of the Basic Multilingual Plane.
void appendEscape(std::string& out, char32_t r) {
  const char esc[6] = {'\\', 'u', kHex[r >> 12 & 0xF], kHex[r >> 8 & 0xF], kHex[r >> 4 & 0xF], kHex[r & 0xF]};
  out.append(esc, 6);
}

// Well-formed characters that are escaped all the same: the line and
// paragraph separators, which end a line in JavaScript, and those that steer
// a terminal's display, so that the text is safe to show as it is.
bool escapedRune(char32_t r) { return r == 0x2028 || r == 0x2029 || SteersDisplay(r); }

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  size_t i = 0, copied = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kSpecial[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const Rune r = DecodeRune(s, i);
      if (r.valid && !escapedRune(r.value)) {
        i += r.size;
        continue;
      }
      out.append(s.data() + copied, i - copied);
      appendEscape(out, r.valid ? r.value : kRuneError);
      i += r.size;
      copied = i;
      continue;
    }
    out.append(s.data() + copied, i - copied);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        appendEscape(out, c);
    }
    ++i;
    copied = i;
  }
  out.append(s.data() + copied, n - copied);
  out += '"';
}

std::string JsonString(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

std::string JsonEscaped(std::string_view s) {
  std::string quoted = JsonString(s);
  return quoted.substr(1, quoted.size() - 2);
}

std::string TerminalSafeJson(std::string json) {
  // The characters in question all start with C2 (the C1 controls) or E2
  // (the bidirectional controls); most texts hold neither.
  size_t i = json.find_first_of("\xc2\xe2");
  if (i == std::string::npos) return json;
  std::string out(json, 0, i);
  out.reserve(json.size() + 16);
  while (i < json.size()) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (c < 0x80) {
      out += json[i++];
      continue;
    }
    const Rune r = DecodeRune(json, i);
    if (r.valid && SteersDisplay(r.value)) {
      appendEscape(out, r.value);
    } else {
      out.append(json, i, r.size);
    }
    i += r.size;
  }
  return out;
}

}  // namespace text
