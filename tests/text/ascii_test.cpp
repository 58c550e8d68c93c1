#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TrimSpace, CutsAsciiWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"pod-1\n", "pod-1"},
      {"\r\n  10.0.0.2\n10.0.0.3 \t", "10.0.0.2\n10.0.0.3"},
      {"a b", "a b"},
      {std::string("\0x\0", 3), std::string("\0x\0", 3)},  // NUL is not white space
      {"\u00a0x\u00a0", "\u00a0x\u00a0"},                    // nor is a non-ASCII space
  };
  for (const Case& c : cases) EXPECT_EQ(text::TrimSpace(c.in), c.want) << c.in;
}

TEST(ToLower, FoldsOnlyAsciiLetters) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"Benign", "benign"},
      {"URL ParameterName", "url parametername"},
      {"Q@[`{Z", "q@[`{z"},                        // the neighbours of the letters stay
      {"\u00c9T\u00c9 \xff", "\u00c9t\u00c9 \xff"},  // bytes beyond ASCII stay
  };
  for (const Case& c : cases) EXPECT_EQ(text::ToLower(c.in), c.want) << c.in;
}

}  // namespace
