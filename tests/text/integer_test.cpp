/*
 * Pins down which texts ParseInt accepts under each of its three syntaxes, and whether a refusal
 * is a syntax or a range fault. Each row holds a text with its expected results, and ExpectParse
 * checks one text under one syntax. Separate tables cover the accepted forms, the 64-bit limits
 * and underscores.
 */
#include "text/integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using text::IntFault;
using text::IntSyntax;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One row: the text, then what each syntax makes of it.
struct Want {
  // value counts only when ok is true and fault only when it is false, so the syntax fault that
  // Is() fills in is never compared.
  bool ok;
  int64_t value;
  IntFault fault;
};
constexpr Want Is(int64_t v) { return {true, v, IntFault::syntax}; }
constexpr Want kSyntax{false, 0, IntFault::syntax};
constexpr Want kRange{false, 0, IntFault::range};

struct Case {
  std::string in;
  Want decimal, answer, option;
};

void ExpectParse(const std::string& in, IntSyntax syntax, Want want) {
  SCOPED_TRACE("\"" + in + "\" as syntax " + std::to_string(static_cast<int>(syntax)));
  const auto got = text::ParseInt(in, syntax);
  // ASSERT leaves this function on a mismatch, so neither the value nor the error below is read
  // from a result that does not hold it.
  ASSERT_EQ(got.has_value(), want.ok);
  if (want.ok) {
    EXPECT_EQ(*got, want.value);
  } else {
    EXPECT_EQ(got.error(), want.fault);
  }
}

TEST(ParseInt, EachSyntaxAcceptsItsOwnForms) {
  // Columns run decimal, answer, option. Answer knows only the lowercase prefixes 0x and 0o;
  // option also takes uppercase ones and 0b. Under option a leading 0 means octal, so 017 is 1*8+7
  // = 15 and 019 fails, because 9 is no octal digit.
  const Case cases[] = {
      {"0", Is(0), Is(0), Is(0)},
      {"42", Is(42), Is(42), Is(42)},
      {"+7", Is(7), Is(7), Is(7)},
      {"-0", Is(0), Is(0), Is(0)},
      {"-12", Is(-12), Is(-12), Is(-12)},
      {"017", Is(17), Is(17), Is(15)},  // a leading 0 is octal on the command line only
      {"0x1F", kSyntax, Is(31), Is(31)},
      {"0X1f", kSyntax, kSyntax, Is(31)},
      {"-0x10", kSyntax, Is(-16), Is(-16)},
      {"0o17", kSyntax, Is(15), Is(15)},
      {"0O17", kSyntax, kSyntax, Is(15)},
      {"0b101", kSyntax, kSyntax, Is(5)},
      {"0o8", kSyntax, kSyntax, kSyntax},
      {"019", Is(19), Is(19), kSyntax},
      {"0x", kSyntax, kSyntax, kSyntax},
      {"0xg", kSyntax, kSyntax, kSyntax},
      {"0x0x1", kSyntax, kSyntax, kSyntax},
      {"", kSyntax, kSyntax, kSyntax},
      {"+", kSyntax, kSyntax, kSyntax},
      {"-", kSyntax, kSyntax, kSyntax},
      {"+-5", kSyntax, kSyntax, kSyntax},
      {" 1", kSyntax, kSyntax, kSyntax},
      {"1 ", kSyntax, kSyntax, kSyntax},
      {"1.0", kSyntax, kSyntax, kSyntax},
      {"\xd9\xa1", kSyntax, kSyntax, kSyntax},  // a digit of another script
  };
  for (const Case& c : cases) {
    ExpectParse(c.in, IntSyntax::decimal, c.decimal);
    ExpectParse(c.in, IntSyntax::answer, c.answer);
    ExpectParse(c.in, IntSyntax::option, c.option);
  }
}

TEST(ParseInt, LimitsAndOverflow) {
  // The negative limit has a magnitude one larger than the positive one, so 9223372036854775808 is
  // in range only with a minus sign. In the last two rows the order of bytes decides: twenty nines
  // overflow before the x is reached, while an x in second place is met first and gives a syntax
  // fault.
  const Case cases[] = {
      {"9223372036854775807", Is(kMax), Is(kMax), Is(kMax)},
      {"-9223372036854775808", Is(kMin), Is(kMin), Is(kMin)},
      {"9223372036854775808", kRange, kRange, kRange},
      {"-9223372036854775809", kRange, kRange, kRange},
      {"0x7fffffffffffffff", kSyntax, Is(kMax), Is(kMax)},
      {"-0x8000000000000000", kSyntax, Is(kMin), Is(kMin)},
      {"18446744073709551615", kRange, kRange, kRange},  // fits unsigned, not signed
      {"18446744073709551616", kRange, kRange, kRange},  // fits neither
      {"0x10000000000000000", kSyntax, kRange, kRange},
      // The overflow is seen before the byte that is no digit.
      {"99999999999999999999x", kRange, kRange, kRange},
      {"9x9999999999999999999", kSyntax, kSyntax, kSyntax},
  };
  for (const Case& c : cases) {
    ExpectParse(c.in, IntSyntax::decimal, c.decimal);
    ExpectParse(c.in, IntSyntax::answer, c.answer);
    ExpectParse(c.in, IntSyntax::option, c.option);
  }
}

TEST(ParseInt, UnderscoresStandOnlyBetweenDigitsOnTheCommandLine) {
  struct Row {
    std::string in;
    Want option;
  };
  // One underscore may also follow a base prefix, and the leading 0 of an octal number counts as
  // one: 0_17 is 15. Doubled, leading and trailing underscores are refused.
  const Row rows[] = {
      {"1_000", Is(1000)},   {"-1_0", Is(-10)},    {"0x_1f", Is(31)},  {"0b_1_0", Is(2)},
      {"0_17", Is(15)},      {"1__0", kSyntax},    {"_10", kSyntax},   {"10_", kSyntax},
      {"0x_", kSyntax},      {"1_x", kSyntax},     {"x_1", kSyntax},   {"_", kSyntax},
      {"-_1", kSyntax},      {"0x1_f_", kSyntax},
  };
  for (const Row& r : rows) {
    ExpectParse(r.in, IntSyntax::option, r.option);
    // Every row holds an underscore, so the other two syntaxes must refuse them all, even those
    // that option accepts.
    EXPECT_FALSE(text::ParseInt(r.in, IntSyntax::decimal).has_value()) << r.in;
    EXPECT_FALSE(text::ParseInt(r.in, IntSyntax::answer).has_value()) << r.in;
  }
}

}  // namespace
