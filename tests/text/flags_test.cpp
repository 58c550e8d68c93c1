// Where option reading stops and what it hands back; the messages of a
// malformed command line are covered with the tool's own options.
#include "text/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using text::flags::Ending;
using FlagKind = text::flags::Kind;

// Order matters: a setting names its option by index into this table, so 0 means "o" in the checks
// below.
const std::vector<text::flags::Option> kTable = {{"o", FlagKind::text}, {"n", FlagKind::integer}, {"x", FlagKind::boolean}};

// next is the index of the first argument left unread. A double dash counts as read, a lone dash
// or a plain word does not.
struct StopCase {
  std::vector<std::string> args;
  size_t next;
  bool doubleDash;
  size_t settings;
};

TEST(Flags, StopsAtWordsLoneDashAndDoubleDash) {
  // In the fourth row -x is boolean and takes no following word, so reading stops at index 2, on
  // the lone dash. In the fifth, -o takes csv, the double dash is consumed, and the -x at index 3
  // stays unread.
  const StopCase cases[] = {
      {{}, 0, false, 0},
      {{"stats", "-o", "json"}, 0, false, 0},
      {{"-o", "json", "stats"}, 2, false, 1},
      {{"-o=json", "-x", "-", "a"}, 2, false, 2},
      {{"--o", "csv", "--", "-x"}, 3, true, 1},
      {{"-x=false", "--n=0x10", "--"}, 3, true, 2},
  };
  for (const auto& c : cases) {
    const auto r = text::flags::Read(c.args, kTable);
    EXPECT_EQ(r.ending, Ending::done) << testing::PrintToString(c.args);
    EXPECT_EQ(r.next, c.next) << testing::PrintToString(c.args);
    EXPECT_EQ(r.doubleDash, c.doubleDash) << testing::PrintToString(c.args);
    EXPECT_EQ(r.settings.size(), c.settings) << testing::PrintToString(c.args);
  }
}

// A repeated option is kept as two settings, not merged: -o gives both "a" and "b". The value
// -0b101 is read as binary, hence -5.
TEST(Flags, HandsBackValuesInOrder) {
  const std::vector<std::string> args{"-o", "a", "-n=-0b101", "-x=f", "-o=b"};
  const auto r = text::flags::Read(args, kTable);
  ASSERT_EQ(r.settings.size(), 4u);
  EXPECT_EQ(r.settings[0].text, "a");
  EXPECT_EQ(r.settings[1].number, -5);
  EXPECT_FALSE(r.settings[2].truth);
  EXPECT_EQ(r.settings[3].option, 0u);
  EXPECT_EQ(r.settings[3].text, "b");
}

// -h is not in kTable, yet it ends reading as help.
TEST(Flags, EndsOnHelpAndMalformed) {
  EXPECT_EQ(text::flags::Read(std::vector<std::string>{"-o", "a", "-h"}, kTable).ending, Ending::help);
  const auto bad = text::flags::Read(std::vector<std::string>{"-o"}, kTable);
  EXPECT_EQ(bad.ending, Ending::malformed);
  EXPECT_EQ(bad.message, "flag needs an argument: -o");
  EXPECT_EQ(text::flags::Read(std::vector<std::string>{"-x=maybe"}, kTable).message,
            "invalid boolean value \"maybe\" for -x: parse error");
}

}  // namespace
