/*
 * Pins down the exact text of three kinds of conversion: URL escaping, durations and title case.
 * Each test walks a table of inputs and expected strings and shares no state with the others, so a
 * new case is just a new row. Non-ASCII text is compared byte for byte as UTF-8.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "text/duration.h"
#include "text/title.h"
#include "text/url.h"

namespace {

using namespace std::chrono_literals;

// A space becomes %20 in a path but + in a query, so a literal + must be %2B there, while a path
// keeps it. Non-ASCII characters are escaped byte by byte.
TEST(UrlEscape, PathSegmentsAndQueryValues) {
  struct Case {
    std::string in, path, query;
  };
  const Case cases[] = {
      {"shop-frontend_1.x~", "shop-frontend_1.x~", "shop-frontend_1.x~"},
      {"a/b c", "a%2Fb%20c", "a%2Fb+c"},
      {"$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40"},
      {";,?#%\"", "%3B%2C%3F%23%25%22", "%3B%2C%3F%23%25%22"},
      {"é", "%C3%A9", "%C3%A9"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::PathEscape(c.in), c.path) << c.in;
    EXPECT_EQ(text::QueryEscape(c.in), c.query) << c.in;
  }
}

// Below a second one unit is used; from a minute on the smaller units stay even at zero, as in
// 2h0m0s. The lowest value has no positive counterpart in 64 bits, so plain negation would
// overflow.
TEST(DurationText, UnitsAndShortestFraction) {
  struct Case {
    std::chrono::nanoseconds d;
    std::string want;
  };
  const Case cases[] = {
      {0ns, "0s"},
      {10ns, "10ns"},
      {1500ns, "1.5\u00b5s"},
      {1us, "1\u00b5s"},
      {250ms, "250ms"},
      {1234567ns, "1.234567ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {83250ms, "1m23.25s"},
      {60s, "1m0s"},
      {2h, "2h0m0s"},
      {3h + 4min + 5s + 1ns, "3h4m5.000000001s"},
      {-1500ms, "-1.5s"},
      {std::chrono::nanoseconds::min(), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::DurationText(c.d), c.want) << c.d.count();
}

// The character before a letter decides: in "2xx x9y" only the x after the space changes.
TEST(Title, TitleCasesTheFirstLetterOfEveryWord) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"url           ", "Url           "},
      {"- unique sources", "- Unique Sources"},
      {"hello-world.foo/bar\"baz", "Hello-World.Foo/Bar\"Baz"},
      {"snake_case 2xx x9y", "Snake_case 2xx X9y"},  // underscore and digits join words
      // Title case, not upper case: the digraphs have a form of their own.
      {"\u01c6ungla \u01c9ubav \u01cccu", "\u01c5ungla \u01c8ubav \u01cbcu"},
      {"\u00e9t\u00e9 \u00e9t\u00e9", "\u00c9t\u00e9 \u00c9t\u00e9"},  // non-ASCII letters join words
      {"\u03c9mega \u0444\u0430 \u0561b", "\u03a9mega \u0424\u0430 \u0531b"},
      {"\u0131i \u017fs", "Ii Ss"},  // a title case of fewer bytes
      {"\u00df \u0149 \u00e6", "\u00df \u0149 \u00c6"},  // no one-letter title case: kept
      {"a\u00a0b\u3000c\u2003d\u0085e\u2028f", "A\u00a0B\u3000C\u2003D\u0085E\u2028F"},  // non-ASCII spaces separate
      {"\u00e9-\u00e9\u00ab\u00e9 x\u0301\u00e9 \u20ac\u00e9", "\u00c9-\u00c9\u00ab\u00e9 X\u0301\u00e9 \u20ac\u00e9"},  // symbols, marks join
      {"1\u00e9 _\u00e9", "1\u00e9 _\u00e9"},
      {"\xff" "a \xe2\x82" "b \xc3", "\xff" "a \xe2\x82" "b \xc3"},  // malformed bytes join words, kept
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::Title(c.in), c.want) << c.in;
}

}  // namespace
