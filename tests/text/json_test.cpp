#include "text/json.h"

#include <gtest/gtest.h>

#include "text/time_text.h"

namespace {

TEST(JsonString, EscapesAsTheServiceAndTheReportsExpect) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text / é ü 漢", "\"plain text / é ü 漢\""},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"/a?x=1&y=<b>", R"("/a?x=1\u0026y=\u003cb\u003e")"},
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                       // a real U+FFFD stays
      {"a\xffz", R"("a\ufffdz")"},                                 // stray byte
      {"\xe2\x82", R"("\ufffd\ufffd")"},                           // cut sequence: one per byte
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                           // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},                 // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},       // past U+10FFFF
      {"\xf0\x9f\x98\x80\xe2\x82\xac", "\"\xf0\x9f\x98\x80\xe2\x82\xac\""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::JsonString(c.in), c.want) << c.in;
}

TEST(TimeText, DefaultAndRfc3339Forms) {
  struct Case {
    text::ZonedTime t;
    std::string text, rfc3339;  // empty rfc3339: the form cannot carry it
  };
  const Case cases[] = {
      {{2024, 11, 13, 17, 58, 26, 7200, "EET"}, "2024-11-13 17:58:26 +0200 EET", "2024-11-13T17:58:26+02:00"},
      {{1970, 1, 1, 0, 0, 0, 0, "UTC"}, "1970-01-01 00:00:00 +0000 UTC", "1970-01-01T00:00:00Z"},
      {{5, 3, 4, 5, 6, 7, -(3 * 3600 + 30 * 60), "NST"}, "0005-03-04 05:06:07 -0330 NST", "0005-03-04T05:06:07-03:30"},
      {{1900, 1, 1, 0, 0, 0, 5989, "LMT"}, "1900-01-01 00:00:00 +0139 LMT", "1900-01-01T00:00:00+01:39"},
      {{9999, 12, 31, 23, 59, 59, 0, "UTC"}, "9999-12-31 23:59:59 +0000 UTC", "9999-12-31T23:59:59Z"},
      {{10000, 1, 1, 0, 0, 0, 0, "UTC"}, "10000-01-01 00:00:00 +0000 UTC", ""},
      {{-1, 1, 1, 0, 0, 0, 0, "UTC"}, "-0001-01-01 00:00:00 +0000 UTC", ""},
  };
  for (const Case& c : cases) {
    std::string text, rfc;
    text::AppendTimeText(text, c.t);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text::AppendRfc3339(rfc, c.t), !c.rfc3339.empty()) << c.text;
    EXPECT_EQ(rfc, c.rfc3339);
  }
}

}  // namespace
