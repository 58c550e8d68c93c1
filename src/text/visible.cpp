/*
 * Makes text fit to be shown on a terminal by rewriting control bytes, display-steering characters
 * and malformed bytes as escapes. AppendVisible does the work: a first scan by plain settles text
 * that needs no change, and other text is walked rune by rune with DecodeRune. Visible and
 * VisibleOutput are wrappers around it.
 */
#include "text/visible.h"

#include "text/ascii.h"
#include "text/utf8.h"

namespace text {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& out, std::string_view prefix, unsigned char b) {
  out += prefix;
  out += kHex[b >> 4];
  out += kHex[b & 0x0F];
}

// \uHHHH for a character of the Basic Multilingual Plane.
void appendRune(std::string& out, char32_t r) {
  out += "\\u";
  // Four digits suffice because SteersDisplay, which is asked first, accepts nothing above U+2069;
  // U+202E gives 2, 0, 2, e.
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0x0F];
}

// Whether s needs no escape at all: the common case, copied in one go.
bool plain(std::string_view s, LineEnds lineEnds) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    // Non-ASCII text takes the slow path even when harmless, since only decoding can tell.
    if (b >= 0x80 || b == 0x7F) return false;
    if (b < 0x20 && !(b == '\n' && lineEnds == LineEnds::Keep)) return false;
  }
  return true;
}

}  // namespace

bool SteersDisplay(char32_t r) {
  return (r >= 0x80 && r <= 0x9F) || (r >= 0x202A && r <= 0x202E) || (r >= 0x2066 && r <= 0x2069);
}

void AppendVisible(std::string& out, std::string_view s, LineEnds lineEnds) {
  if (plain(s, lineEnds)) {
    out.append(s);
    return;
  }
  out.reserve(out.size() + s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '\n':
          out += lineEnds == LineEnds::Keep ? "\n" : "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (b < 0x20 || b == 0x7F) {
            appendHexByte(out, "\\x", b);
          } else {
            out += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    if (!r.valid) {
      appendHexByte(out, "\\x", b);
    } else if (SteersDisplay(r.value)) {
      appendRune(out, r.value);
    } else {
      out.append(s.substr(i, r.size));
    }
    // A malformed byte has size 1, so decoding resumes at the very next byte and no valid
    // character after it is swallowed.
    i += r.size;
  }
}

std::string Visible(std::string_view s, LineEnds lineEnds) {
  std::string out;
  AppendVisible(out, s, lineEnds);
  return out;
}

std::string VisibleOutput(std::string_view printed) { return Visible(TrimLineEnds(printed)); }

}  // namespace text
