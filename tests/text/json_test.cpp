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
      // What steers a terminal's display: C1 controls and bidirectional controls.
      {"\xc2\x80\xc2\x9b" "31m\xc2\x9f\xc2\xa0", "\"\\u0080\\u009b31m\\u009f\xc2\xa0\""},
      {"\xe2\x80\xaegpj.exe\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\xaf", "\"\\u202egpj.exe\\u2066\\u2069\xe2\x80\xaf\""},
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

// A document of another writer: only the characters that steer the display
// change, inside strings and keys alike; everything else stays byte for byte.
TEST(TerminalSafeJson, EscapesWhatSteersTheDisplayAndNothingElse) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"[{\"a\": \"plain \u00e9 \xe2\x82\xac\"}]\n", "[{\"a\": \"plain \u00e9 \xe2\x82\xac\"}]\n"},
      {"{\"t\": \"\xe2\x80\xae" "fdp.exe \xc2\x9b" "31m\"}", R"({"t": "\u202efdp.exe \u009b31m"})"},
      {"{\"k\xc2\x85\": 1, \"s\": \"\xe2\x81\xa7x\xe2\x81\xa9\"}", R"({"k\u0085": 1, "s": "\u2067x\u2069"})"},
      // Bytes that are not UTF-8 are left to the writer that made them.
      {"\"\xc2\"", "\"\xc2\""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::TerminalSafeJson(c.in), c.want) << c.in;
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
