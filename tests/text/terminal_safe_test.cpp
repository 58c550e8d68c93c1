#include "text/terminal_safe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalSafe, ControlCharactersBecomeVisibleEscapes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"shop-frontend", "shop-frontend"},
      {"", ""},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},                 // clear the screen
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},  // retitle the window
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"c1\xc2\x9b" "31m", "c1\\u009b31m"},  // the one-byte CSI of C1
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},  // U+00A0 is no control
      {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
      {"bad \xff\xc2", "bad \xff\xc2"},  // malformed bytes stay
      {"a\\x1b", "a\\\\x1b"},            // a look-alike escape cannot pass for one
      {"a\\u0080", "a\\\\u0080"},
      {"path\\to", "path\\to"},
      {"end\\", "end\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::TerminalSafe(c.in), c.want) << c.in;
}

}  // namespace
