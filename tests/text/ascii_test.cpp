#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row: a text, the text trimmed, and the text lower-cased. Both helpers
// touch ASCII only: NUL, non-ASCII spaces and letters stay as they are.
TEST(AsciiHelpers, TrimOnlyAsciiWhiteSpaceAndLowerOnlyAsciiLetters) {
  struct Row {
    std::string in, trimmed, lowered;
  };
  const Row rows[] = {
      {"", "", ""},
      {" \t\n\v\f\r", "", " \t\n\v\f\r"},
      {"pod-1\n", "pod-1", "pod-1\n"},
      {"\r\n  10.0.0.2\n10.0.0.3 \t", "10.0.0.2\n10.0.0.3", "\r\n  10.0.0.2\n10.0.0.3 \t"},
      {" Benign ", "Benign", " benign "},
      {"URL ParameterName", "URL ParameterName", "url parametername"},
      {"Q@[`{Z", "Q@[`{Z", "q@[`{z"},  // the neighbours of the letters stay
      {std::string("\0X\0", 3), std::string("\0X\0", 3), std::string("\0x\0", 3)},
      {"\u00a0\u00c9T\u00c9\u00a0", "\u00a0\u00c9T\u00c9\u00a0", "\u00a0\u00c9t\u00c9\u00a0"},
      {"\xff", "\xff", "\xff"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    EXPECT_EQ(text::TrimSpace(r.in), r.trimmed);
    EXPECT_EQ(text::ToLower(r.in), r.lowered);
  }
}

// A line of a decision file loses blanks, tabs and carriage returns only; what
// a program printed loses the line ends that close it, nothing before them.
TEST(AsciiHelpers, TrimTakesOnlyTheGivenBytesAndOnlyAtTheEnds) {
  struct Row {
    std::string in, blanksTrimmed, lineEndsTrimmed;
  };
  const Row rows[] = {
      {"", "", ""},
      {" \t\r", "", " \t"},
      {"\r\n", "\n", ""},
      {" e1 , benign\r", "e1 , benign", " e1 , benign"},
      {"\va b\f", "\va b\f", "\va b\f"},
      {"10.0.0.2\n\r\n", "10.0.0.2\n\r\n", "10.0.0.2"},
      {"\nfirst\n\nsecond\n", "\nfirst\n\nsecond\n", "\nfirst\n\nsecond"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    EXPECT_EQ(text::Trim(r.in, " \t\r"), r.blanksTrimmed);
    EXPECT_EQ(text::TrimLineEnds(r.in), r.lineEndsTrimmed);
  }
}

}  // namespace
