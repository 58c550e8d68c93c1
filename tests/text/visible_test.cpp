#include "text/visible.h"

#include <gtest/gtest.h>

namespace {

using text::LineEnds;

TEST(Visible, ControlBytesAreWrittenVisiblyAndEverythingElseStays) {
  struct Case {
    std::string in, value, layout;  // LineEnds::Escape, LineEnds::Keep
  };
  const Case cases[] = {
      // Ordinary values come out exactly as they went in.
      {"", "", ""},
      {"shop-frontend", "shop-frontend", "shop-frontend"},
      {"admin/portal \"q\" \\x1b é 漢 €", "admin/portal \"q\" \\x1b é 漢 €", "admin/portal \"q\" \\x1b é 漢 €"},
      {"\xf0\x9f\x98\x80 \xc2\xa0 \xef\xbf\xbd", "\xf0\x9f\x98\x80 \xc2\xa0 \xef\xbf\xbd",
       "\xf0\x9f\x98\x80 \xc2\xa0 \xef\xbf\xbd"},  // U+00A0 is past the C1 range
      // Line ends: escaped in a value, kept in a layout; \r never kept.
      {"a\nERROR: b", "a\\nERROR: b", "a\nERROR: b"},
      {"a\r\n\tb", "a\\r\\n\\tb", "a\\r\n\\tb"},
      // Other C0 controls and DEL as \xHH.
      {"\x1b]0;owned\x07\x1b[31mred", "\\x1b]0;owned\\x07\\x1b[31mred", "\\x1b]0;owned\\x07\\x1b[31mred"},
      {std::string("a\x00z", 3), "a\\x00z", "a\\x00z"},
      {"\x01\x08\x0b\x0c\x1f\x7f", "\\x01\\x08\\x0b\\x0c\\x1f\\x7f", "\\x01\\x08\\x0b\\x0c\\x1f\\x7f"},
      // C1 controls written as UTF-8 name their code point.
      {"\xc2\x80|\xc2\x9b" "31m|\xc2\x9f", "\\u0080|\\u009b31m|\\u009f", "\\u0080|\\u009b31m|\\u009f"},
      // So do the bidirectional embeddings, overrides and isolates, which
      // would show "gpj.exe" as "exe.jpg"; their neighbours stay as they are.
      {"\xe2\x80\xaegpj.exe", "\\u202egpj.exe", "\\u202egpj.exe"},
      {"\xe2\x80\xaa\xe2\x80\xac\xe2\x81\xa6\xe2\x81\xa9", "\\u202a\\u202c\\u2066\\u2069",
       "\\u202a\\u202c\\u2066\\u2069"},
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},  // U+2029, U+202F, U+2065, U+206A
      // Bytes outside well-formed UTF-8, bare 0x80..0x9F among them, as \xHH.
      {"\x9b" "31m", "\\x9b31m", "\\x9b31m"},
      {"caf\xe9", "caf\\xe9", "caf\\xe9"},
      {"\xc2", "\\xc2", "\\xc2"},                             // cut at the end
      {"\xe2\x82" "x", "\\xe2\\x82x", "\\xe2\\x82x"},         // cut sequence: one escape per byte
      {"\xc0\x9b", "\\xc0\\x9b", "\\xc0\\x9b"},               // overlong form of a C1 control
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},  // surrogate
      {"\xff\xfe", "\\xff\\xfe", "\\xff\\xfe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::Visible(c.in), c.value) << c.in;
    EXPECT_EQ(text::Visible(c.in, LineEnds::Keep), c.layout) << c.in;
  }
}

TEST(Visible, AppendsToWhatIsThere) {
  std::string out = "id: ";
  text::AppendVisible(out, "e\x1b");
  text::AppendVisible(out, "\n", LineEnds::Keep);
  EXPECT_EQ(out, "id: e\\x1b\n");
}

TEST(Visible, NothingEscapedLeavesNoControlByte) {
  // Whatever goes in, what comes out holds no byte a terminal acts on.
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  every += "\xc2\x85\xc2\x9b\xe2\x80\xae\xe2\x81\xa7";
  for (LineEnds mode : {LineEnds::Escape, LineEnds::Keep}) {
    const std::string out = text::Visible(every, mode);
    for (size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<unsigned char>(out[i]);
      EXPECT_FALSE((b < 0x20 && !(b == '\n' && mode == LineEnds::Keep)) || b == 0x7F) << i;
      EXPECT_FALSE(b >= 0x80) << i;  // the input's only well-formed runes are ASCII and steer the display
    }
  }
}

}  // namespace
