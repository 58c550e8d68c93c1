// Numbers typed for numbered entries: strict decimal text or a fatal stop.
#include "validation/validators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct IntCase {
  const char* text;
  int64_t value;
};

TEST(GetIntValue, ReadsSignedDecimalText) {
  validation::Adapter v(nullptr);
  // The two long entries are the exact ends of int64_t, so a parser that negates after reading a
  // positive value would overflow on the last one.
  for (const IntCase& c : {IntCase{"007", 7}, IntCase{"+3", 3}, IntCase{"-1", -1}, IntCase{"0", 0}, IntCase{"-0", 0},
                           IntCase{"9223372036854775807", std::numeric_limits<int64_t>::max()},
                           IntCase{"-9223372036854775808", std::numeric_limits<int64_t>::min()}}) {
    EXPECT_EQ(v.GetIntValue(c.text), c.value) << c.text;
  }
}

// The expected message is matched as a regular expression, so operators in the input need a
// backslash: "1.5" becomes "1\.5", and a bare "+" would act as a repeat.
std::string regexQuoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST(GetIntValueDeath, AnythingElseIsFatal) {
  // This style re-runs the test binary for each death check instead of continuing straight from a
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 9223372036854775808 and -9223372036854775809 each lie one step outside int64_t; the twenty
  // nines exceed even uint64_t.
  for (std::string text : {"3a", "", "0x10", "99999999999999999999", "9223372036854775808", "-9223372036854775809",
                           " 1", "1 ", "+", "-", "+-1", "1_000", "1.5"}) {
    validation::Adapter v(nullptr);
    // Both must hold: exit status 1 and the message on stderr. Empty text leaves two adjacent
    // spaces in the pattern.
    EXPECT_EXIT(v.GetIntValue(text), testing::ExitedWithCode(1),
                "Can't Parse " + regexQuoted(text) + " to an int value")
        << "text: '" << text << "'";
  }
}

TEST(IsExistsInList, MatchesWholeEntriesOnly) {
  validation::Adapter v(nullptr);
  std::vector<std::string> list{"alpha", "beta"};
  EXPECT_TRUE(v.IsExistsInList("beta", list));
  // A prefix of "beta" must not match, nor a different case.
  EXPECT_FALSE(v.IsExistsInList("bet", list));
  EXPECT_FALSE(v.IsExistsInList("Beta", list));
  EXPECT_FALSE(v.IsExistsInList("", {}));
}

TEST(GetBoolValue, AcceptsTheTwoWords) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  validation::Adapter v(nullptr);
  EXPECT_TRUE(v.GetBoolValue("true"));
  EXPECT_FALSE(v.GetBoolValue("false"));
  EXPECT_EXIT(v.GetBoolValue("yes"), testing::ExitedWithCode(1), "Can't Parse yes to a bool value");
}

}  // namespace
