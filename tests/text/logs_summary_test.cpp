// The logs summary over small tables read as the fetch reads them (a few
// bytes a piece, so that records arrive in many blocks): what it counts, what
// it leaves out, and how it says that a count is an estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "text/csv_stream.h"
#include "text/event_time.h"
#include "text/logs_summary.h"

namespace {

text::LogsSummary Summarize(std::string_view csv, text::SummaryLimits limits = {}) {
  text::LogsSummarizer summarizer(limits);
  text::CsvBlocks blocks([&](const text::CsvTable& block) {
    summarizer.Take(block);
    return true;
  });
  std::string error;
  for (size_t at = 0; at < csv.size(); at += 7) EXPECT_TRUE(blocks.Feed(csv.substr(at, 7), error)) << error;
  EXPECT_TRUE(blocks.Finish(error)) << error;
  return summarizer.Finish();
}

// The summary in a line per part, values joined by "|", an estimate marked
// with "~": what the cases below expect.
std::string Describe(const text::LogsSummary& s) {
  std::string out = fmt::format("requests {}\n", s.requests);
  if (s.time) {
    const auto& t = *s.time;
    out += fmt::format("{} {} .. {} unreadable {}", t.column, t.first, t.last, t.unreadable);
    if (!t.buckets.counts.empty()) {
      out += fmt::format(" from {} by {}ms:", text::UtcText(t.buckets.start, t.buckets.start % 1000 != 0),
                         t.buckets.width);
      for (uint64_t c : t.buckets.counts) out += fmt::format(" {}", c);
    }
    out += "\n";
  }
  for (const auto& f : s.facets) {
    out += fmt::format("{}({}) {}{}:", text::DefOf(f.facet).name, fmt::join(f.columns, ","), f.exact ? "" : "~",
                       f.distinct);
    for (const auto& e : f.top) out += fmt::format(" {}={}", fmt::join(e.values, "|"), e.count);
    out += "\n";
  }
  return out;
}

TEST(LogsSummary, SmallTables) {
  struct Case {
    std::string name;
    std::string csv;
    std::string want;
    text::SummaryLimits limits = {};
  };
  const Case cases[] = {
      {"only a header", "eventTime,sourceIp\n", "requests 0\neventTime  ..  unreadable 0\nsources(sourceIp) 0:\n"},
      {"no table at all", "", "requests 0\n"},
      {"one row",
       "eventTime,sourceIp,httpUriPath,httpMethod,httpResponseCode\n2024-11-15T08:10:20.031Z,10.0.0.7,/a,GET,200\n",
       "requests 1\neventTime 2024-11-15T08:10:20.031Z .. 2024-11-15T08:10:20.031Z unreadable 0 "
       "from 2024-11-15T08:10:20.031Z by 1ms: 1\n"
       "sources(sourceIp) 1: 10.0.0.7=1\nurls(httpUriPath) 1: /a=1\nmethods(httpMethod) 1: GET=1\n"
       "responses(httpResponseCode) 1: 200=1\n"},
      // Columns the summary does not know are ignored; those it knows and
      // the table lacks are left out, none of it an error.
      {"most columns missing", "note,httpMethod\nx,GET\ny,POST\nz,GET\n",
       "requests 3\nmethods(httpMethod) 2: GET=2 POST=1\n"},
      {"all in one second, without fractions",
       "eventTime,httpMethod\n2024-11-15T08:10:20Z,GET\n2024-11-15T08:10:20Z,GET\n2024-11-15T08:10:20Z,PUT\n",
       "requests 3\neventTime 2024-11-15T08:10:20Z .. 2024-11-15T08:10:20Z unreadable 0 "
       "from 2024-11-15T08:10:20Z by 1000ms: 3\nmethods(httpMethod) 2: GET=2 PUT=1\n"},
      // The first and last are the earliest and latest, as written (an
      // offset stays); the buckets start on a round minute.
      {"times out of order, one with an offset",
       "eventTime\n2024-11-15T08:30:00Z\n2024-11-15T09:10:00+01:00\n2024-11-15T08:00:00Z\n2024-11-15T08:47:59Z\n",
       "requests 4\neventTime 2024-11-15T08:00:00Z .. 2024-11-15T08:47:59Z unreadable 0 from "
       "2024-11-15T08:00:00Z by 60000ms: 1 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 "
       "0 0 0 0 0 0 0 0 0 0 0 1\n"},
      // Unreadable times count as requests and stay out of the buckets.
      {"malformed times",
       "eventTime,httpMethod\nyesterday,GET\n<nil>,GET\n,GET\n2024-02-30T00:00:00Z,GET\n2024-11-15T08:10:20,GET\n"
       "2024-11-15T08:10:20Z,POST\n",
       "requests 6\neventTime 2024-11-15T08:10:20Z .. 2024-11-15T08:10:20Z unreadable 5 "
       "from 2024-11-15T08:10:20Z by 1000ms: 1\nmethods(httpMethod) 2: GET=5 POST=1\n"},
      {"a table without eventTime carries it as time", "time,sourceIp\n2024-11-15T08:10:20Z,10.0.0.7\n",
       "requests 1\ntime 2024-11-15T08:10:20Z .. 2024-11-15T08:10:20Z unreadable 0 from 2024-11-15T08:10:20Z by "
       "1000ms: 1\nsources(sourceIp) 1: 10.0.0.7=1\n"},
      // Samples are counted as they are: quoted line breaks and control
      // bytes included (the forms escape them).
      {"quoted multi-line samples and control bytes",
       "matchedSample\n\"line1\nline2\"\n\"line1\r\nline2\"\n\"\x1b[31mred\"\nx\n",
       "requests 4\nsamples(matchedSample) 3: line1\nline2=2 \x1b[31mred=1 x=1\n"},
      // Pairs count together; with one column missing, the other alone.
      {"pairs", "matchedParameter,matchedLocation,severity\nq,url,High\nq,body,High\nq,url,Low\n",
       "requests 3\nparameters(matchedParameter,matchedLocation) 2: q|url=2 q|body=1\n"
       "severities(severity) 2: High=2 Low=1\n"},
      // Identifiers are shown where they differ from the IPs somewhere,
      // and stand for the sources when the IPs are missing.
      {"identifiers equal to the IPs", "sourceIp,sourceIdentifier\na,a\nb,b\n",
       "requests 2\nsources(sourceIp) 2: a=1 b=1\n"},
      {"identifiers that differ once", "sourceIp,sourceIdentifier\na,a\nb,b\nb,carol\n",
       "requests 3\nsources(sourceIp) 2: b=2 a=1\nidentifiers(sourceIdentifier) 3: a=1 b=1 carol=1\n"},
      {"identifiers without IPs", "sourceIdentifier\nbob\nbob\n",
       "requests 2\nidentifiers(sourceIdentifier) 1: bob=2\n"},
      // Values are cut (never inside a character) before they are counted.
      {"long values cut",
       "httpUriPath\n/abcdefgh1\n/abcdefgh2\n/abcd\xE2\x82\xAC\n",
       "requests 3\nurls(httpUriPath) 2: /abcdef=2 /abcd=1\n", {.valueBytes = 7}},
      // Past the exact limit the distinct count is an estimate, and the top
      // counts those known before it.
      {"more distinct values than the limit",
       "sourceIp\na\na\nb\nc\nd\ne\nf\ng\nh\na\ni\nj\n",
       "requests 12\nsources(sourceIp) ~10: a=3 b=1 c=1\n", {.exactDistinct = 3}},
      // So when the tables may not take the memory the limit would allow.
      {"tables over the budget", "sourceIp\na\nb\na\n", "requests 3\nsources(sourceIp) ~2:\n",
       {.tableBytes = 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(Summarize(c.csv, c.limits)), c.want);
  }
}

// The ten most frequent values with exact counts, among thousands of values
// whose counts rise unevenly and whose order of arrival hides the leaders
// until late: the most frequent value comes only in the second half.
TEST(LogsSummary, TopValuesAreTheMostFrequentWhateverTheOrder) {
  std::string csv = "httpUriPath\n";
  std::map<std::string, uint64_t> truth;
  auto add = [&](const std::string& v) {
    csv += v + "\n";
    ++truth[v];
  };
  for (int i = 0; i < 3000; ++i) add("/p" + std::to_string(i % 1000));  // 1,000 values, 3 each
  for (int i = 0; i < 12; ++i) add("/p" + std::to_string(i * 37 % 1000));
  for (int i = 0; i < 40; ++i) add("/late");
  const auto s = Summarize(csv);
  const auto* urls = s.Find(text::Facet::urls);
  ASSERT_NE(urls, nullptr);
  EXPECT_EQ(urls->distinct, truth.size());
  ASSERT_EQ(urls->top.size(), 10u);
  EXPECT_EQ(urls->top[0].values[0], "/late");
  std::vector<uint64_t> best;
  for (const auto& [v, n] : truth) best.push_back(n);
  std::ranges::sort(best, std::greater<>());
  for (size_t i = 0; i < urls->top.size(); ++i) {
    EXPECT_EQ(urls->top[i].count, best[i]) << i;
    EXPECT_EQ(urls->top[i].count, truth[urls->top[i].values[0]]) << urls->top[i].values[0];
  }
}

// Far past the limit the estimate stays close to the truth.
TEST(LogsSummary, EstimatePastTheLimitIsClose) {
  std::string csv = "sourceIp\n";
  for (int i = 0; i < 50000; ++i) csv += fmt::format("10.{}.{}.{}\n", i >> 16, (i >> 8) & 255, i & 255);
  const auto s = Summarize(csv, {.exactDistinct = 1000});
  const auto* sources = s.Find(text::Facet::sources);
  ASSERT_NE(sources, nullptr);
  EXPECT_FALSE(sources->exact);
  EXPECT_NEAR(static_cast<double>(sources->distinct), 50000.0, 50000 * 0.05);
}

}  // namespace
