/*
 * Checks how UTF-8 text is decoded one rune at a time from a byte offset, and which runes count as
 * white space. The decoding table fixes the value, the length and the validity of each result, so
 * a caller that steps on by the returned length passes over a bad byte and picks up again at the
 * next one. The white space lists take code points directly and do not go through the decoder.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DecodeRune, WellFormedSequencesAndOneReplacementPerBadByte) {
  struct Case {
    std::string in;
    // The offset is in bytes, not runes: in "x\xc3\xa9y" the second rune starts at 1.
    size_t at;
    char32_t value;
    size_t size;
    bool valid;
  };
  // The valid rows sit on the limits of each length, such as 0x7F and 0x80 or 0xFFFF and 0x10000,
  // and on both sides of the surrogates, 0xD7FF and 0xE000. The last two rows read the same bytes:
  // the bad lead at 0 must not swallow the good sequence at 1.
  const Case cases[] = {
      {"a", 0, 'a', 1, true},
      {std::string("\0", 1), 0, 0, 1, true},
      {"\x7f", 0, 0x7F, 1, true},
      {"\xc2\x80", 0, 0x80, 2, true},
      {"x\xc3\xa9y", 1, 0xE9, 2, true},
      {"\xdf\xbf", 0, 0x7FF, 2, true},
      {"\xe0\xa0\x80", 0, 0x800, 3, true},
      {"\xe2\x80\xa8", 0, 0x2028, 3, true},
      {"\xed\x9f\xbf", 0, 0xD7FF, 3, true},
      {"\xee\x80\x80", 0, 0xE000, 3, true},
      {"\xef\xbf\xbf", 0, 0xFFFF, 3, true},
      {"\xf0\x90\x80\x80", 0, 0x10000, 4, true},
      {"\xf4\x8f\xbf\xbf", 0, 0x10FFFF, 4, true},
      // Malformed: each stands for one replacement rune of one byte.
      {"\x80", 0, text::kRuneError, 1, false},              // a lone continuation byte
      {"\xc0\xaf", 0, text::kRuneError, 1, false},          // overlong two-byte form
      {"\xc1\xbf", 0, text::kRuneError, 1, false},
      {"\xe0\x9f\xbf", 0, text::kRuneError, 1, false},      // overlong three-byte form
      {"\xed\xa0\x80", 0, text::kRuneError, 1, false},      // a surrogate
      {"\xf0\x8f\xbf\xbf", 0, text::kRuneError, 1, false},  // overlong four-byte form
      {"\xf4\x90\x80\x80", 0, text::kRuneError, 1, false},  // past U+10FFFF
      {"\xf5\x80\x80\x80", 0, text::kRuneError, 1, false},
      {"\xff", 0, text::kRuneError, 1, false},
      {"\xe2\x82", 0, text::kRuneError, 1, false},          // cut short by the end
      {"\xe2\x82 ", 0, text::kRuneError, 1, false},         // cut short by another byte
      {"\xf0\x90\x80", 0, text::kRuneError, 1, false},
      {"\xc3\xc3\xa9", 0, text::kRuneError, 1, false},
      {"\xc3\xc3\xa9", 1, 0xE9, 2, true},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the raw bytes, so a malformed input can still be read in the failure
    // message.
    SCOPED_TRACE(testing::PrintToString(c.in) + " at " + std::to_string(c.at));
    const text::Rune r = text::DecodeRune(c.in, c.at);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(r.valid, c.valid);
  }
}

TEST(IsSpaceRune, UnicodeWhiteSpaceOnly) {
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a',
                     U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(text::IsSpaceRune(r)) << static_cast<uint32_t>(r);
  }
  // Several of these are neighbours of real white space, such as U+0084 before U+0085 and U+200B
  // after U+200A, so a range that is one too wide fails here.
  for (char32_t r : {U'\0', U'a', U'\x1f', U'\u0084', U'\u180e', U'\u200b', U'\ufeff', text::kRuneError}) {
    EXPECT_FALSE(text::IsSpaceRune(r)) << static_cast<uint32_t>(r);
  }
}

}  // namespace
