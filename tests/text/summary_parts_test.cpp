// The parts of the logs summary on their own: reading request times, the
// time buckets against a count made the slow way, and the text pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "text/event_time.h"
#include "text/summary_text.h"
#include "text/time_histogram.h"

namespace {

// Results are compared as optionals, so a refused text must give nullopt and never 0, which is the
// valid answer for 1970-01-01T00:00:00Z.
TEST(EventTime, ReadsRfc3339AndNothingElse) {
  const int64_t base = 1731658220000;  // 2024-11-15T08:10:20Z
  struct Case {
    std::string text;
    std::optional<int64_t> ms;
  };
  // An offset is taken off the written time: 10:10:20+02:00 and 05:40:20-02:30 both mean
  // 08:10:20Z. A fraction is read by place and not as a plain number, so .5 is 500 ms and .031 is
  // 31 ms. Second 60 lies 40 s after second 20, hence base + 40000.
  const Case cases[] = {
      {"2024-11-15T08:10:20Z", base},
      {"2024-11-15t08:10:20z", base},
      {"2024-11-15 08:10:20Z", base},
      {"2024-11-15T08:10:20.031Z", base + 31},
      {"2024-11-15T08:10:20.5Z", base + 500},
      {"2024-11-15T08:10:20.123456789Z", base + 123},
      {"2024-11-15T10:10:20+02:00", base},
      {"2024-11-15T05:40:20-02:30", base},
      {"2024-11-15T08:10:60Z", base + 40000},  // a leap second runs into the next minute
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-11-15T24:00:00Z", std::nullopt},
      {"2024-11-15T08:10:20", std::nullopt},
      {"2024-11-15T08:10:20.Z", std::nullopt},
      {"2024-11-15T08:10:20+0200", std::nullopt},
      {"2024-11-15T08:10:20Z ", std::nullopt},
      {" 2024-11-15T08:10:20Z", std::nullopt},
      {"2024-11-15", std::nullopt},
      {"<nil>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(text::ParseRfc3339Millis(c.text), c.ms) << c.text;

  // The fraction is written only on request and is padded to three digits, so 31 ms reads .031.
  // For -1 the time must round down to the second before 1970 and show .999, not count back from
  // zero.
  EXPECT_EQ(text::UtcText(base), "2024-11-15T08:10:20Z");
  EXPECT_EQ(text::UtcText(base + 31, true), "2024-11-15T08:10:20.031Z");
  EXPECT_EQ(text::UtcText(-1, true), "1969-12-31T23:59:59.999Z");
}

// Whatever the span and the order of the times, the buckets are round, cover
// the first to the last, number 24 to 48 where the span allows, and hold
// exactly the times that fall in each.
TEST(TimeHistogram, BucketsMatchACountOfEveryTime) {
  const int64_t start = 1731658220000;
  struct Case {
    std::string name;
    int64_t span;  // ms from the first time to the last
    // False rounds the drawn times down to whole seconds. The start and the spans of those rows
    // are multiples of 1000 as well, so no time in them has a fraction.
    bool fractions;
  };
  const Case cases[] = {
      {"a few ms", 7, true},
      {"under a second", 900, true},
      {"a minute, whole seconds", 60000, false},
      {"three hours", 3 * 3600000, true},
      {"a month", 31LL * 86400000, false},
      {"fifty years", 50LL * 365 * 86400000, false},
      {"around 1970", 20000, true},
  };
  // The fixed seed gives the same sequence of numbers on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (const Case& c : cases) {
    for (const std::string order : {"rising", "falling", "shuffled"}) {
      SCOPED_TRACE(c.name + ", " + order);
      // With a span of 20000 this row runs from -10000 to 10000, so its buckets must stay aligned
      // across zero.
      const int64_t first = c.name == "around 1970" ? -10000 : start;
      // Both ends go in by hand, so First and Last are known exactly whatever the draws give.
      std::vector<int64_t> times = {first, first + c.span};
      for (int i = 0; i < 500; ++i) {
        // The + 1 lets the last time itself be drawn. The remainder is taken unsigned, since a
        // signed one could be negative and fall before first.
        int64_t t = first + static_cast<int64_t>(random() % static_cast<uint64_t>(c.span + 1));
        // Adding 1000 before the second remainder rounds down on both sides of zero: -1 gives 999
        // and becomes -1000, where a plain remainder would give 0.
        if (!c.fractions) t -= ((t % 1000) + 1000) % 1000;
        times.push_back(std::max(t, first));
      }
      if (order == "rising") std::ranges::sort(times);
      if (order == "falling") std::ranges::sort(times, std::greater<>());
      if (order == "shuffled") std::ranges::shuffle(times, random);

      // The times are added one at a time in the chosen order. Rising input extends the range at
      // its end, falling input at its start, and the result must not depend on which.
      text::TimeHistogram h;
      for (int64_t t : times) h.Add(t);
      const auto b = h.Result();
      EXPECT_EQ(h.First(), first);
      EXPECT_EQ(h.Last(), first + c.span);
      // This has to stop the test, because the next check divides by the width.
      ASSERT_GT(b.width, 0);
      // The first bucket starts on a multiple of its width counted from 1970: a width of 5000
      // allows a start of -10000 but not -9000.
      EXPECT_EQ(((b.start % b.width) + b.width) % b.width, 0);
      const int64_t finest = c.fractions ? 1 : 1000;
      EXPECT_GE(b.width, finest);
      // A span of 7 ms cannot fill 24 buckets of at least 1 ms, so the lower limit is not asked of
      // it. A minute in whole seconds passes the test, as 60000 is at least 24 * 1000.
      if (c.span >= 24 * finest) {
        EXPECT_GE(b.counts.size(), 24u);
      }
      EXPECT_LE(b.counts.size(), 48u);
      // Each bucket takes its start and leaves out its end, so a time on a border counts once, in
      // the later bucket. That is also why the end of the last bucket must lie strictly after the
      // last time.
      for (size_t i = 0; i < b.counts.size(); ++i) {
        const int64_t from = b.start + static_cast<int64_t>(i) * b.width;
        const auto in = std::ranges::count_if(times, [&](int64_t t) { return t >= from && t < from + b.width; });
        EXPECT_EQ(b.counts[i], static_cast<uint64_t>(in)) << "bucket " << i;
      }
      EXPECT_LE(b.start, first);
      EXPECT_GT(b.start + static_cast<int64_t>(b.counts.size()) * b.width, first + c.span);
    }
  }
  EXPECT_TRUE(text::TimeHistogram().Result().counts.empty());
}

TEST(SummaryText, NumbersSharesAndWidths) {
  EXPECT_EQ(text::CountText(0), "0");
  EXPECT_EQ(text::CountText(999), "999");
  EXPECT_EQ(text::CountText(1000), "1,000");
  EXPECT_EQ(text::CountText(383757), "383,757");
  EXPECT_EQ(text::CountText(1234567890), "1,234,567,890");

  // Two significant digits are kept from a thousand upwards: 12345 gives 12 K and 1234567 gives
  // 1.2 M. Rounding can add a digit, and then the decimal goes: 9990000 is 10 M, not 10.0 M.
  EXPECT_EQ(text::AboutText(980), "about 980");
  EXPECT_EQ(text::AboutText(12345), "about 12 K");
  EXPECT_EQ(text::AboutText(1234567), "about 1.2 M");
  EXPECT_EQ(text::AboutText(9990000), "about 10 M");
  EXPECT_EQ(text::AboutText(123456789), "about 120 M");
  EXPECT_EQ(text::AboutText(3400000000), "about 3.4 G");

  // 1 of 10000 is 0.01% and would round to 0.0%, so a small share that is not zero gets its own
  // form and cannot be taken for none.
  EXPECT_EQ(text::PercentText(3, 7), "42.9%");
  EXPECT_EQ(text::PercentText(7, 7), "100.0%");
  EXPECT_EQ(text::PercentText(1, 10000), "<0.1%");
  EXPECT_EQ(text::PercentText(0, 7), "0%");

  // Heights are relative to the largest count, here 8, so 4 gets the half block. Without Unicode
  // only zero and not zero are told apart.
  EXPECT_EQ(text::Sparkline({0, 1, 4, 8, 2}, true), " ▁▄█▂");
  EXPECT_EQ(text::Sparkline({0, 1, 4, 8, 2}, false), " ####");
  EXPECT_EQ(text::Sparkline({}, true), "");

  // The mark counts towards the width: 9 columns hold 8 characters and the one-column ellipsis, or
  // 6 and three dots. A width of 2 has no room for the dots, so the text is just cut.
  EXPECT_EQ(text::CutToWidth("/api/login", 10, true), "/api/login");
  EXPECT_EQ(text::CutToWidth("/api/login", 9, true), "/api/log…");
  EXPECT_EQ(text::CutToWidth("/api/login", 9, false), "/api/l...");
  // The euro sign is three bytes but one column, so widths count runes and a cut never splits one.
  EXPECT_EQ(text::CutToWidth("€€€€", 3, true), "€€…");
  EXPECT_EQ(text::CutToWidth("abcdef", 2, false), "ab");
  EXPECT_EQ(text::TextWidth("a€b"), 3u);
}

}  // namespace
