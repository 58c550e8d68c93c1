#include "model/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

auto Fields(const model::Statistics& s) {
  return std::tie(s.AssetId, s.Status, s.ElapsedTime, s.TotalRequests, s.CriticalRequests, s.HighRequests,
                  s.UniqueURLs, s.UniqueSources, s.StartupTimeUnix, s.LegitRequests, s.MalicRequests,
                  s.ReadinessDP, s.RecommendationDP);
}

std::string Show(const model::TuningEventsResponse& r) {
  std::string out;
  for (const auto& e : r.TuningEvents) {
    out += "[" + e.ID + "|" + std::to_string(e.DisplayID) + "|" + e.AssetId + "|" + e.EventTitle + "|" + e.Decision +
           "|" + e.EventType + "|" + e.Severity + "|";
    for (const auto& m : e.Metrics) out += m.MetricKey + "=" + std::to_string(m.Count) + ";";
    out += "|";
    for (const auto& a : e.AttackTypes) out += a + ";";
    out += "]";
  }
  return out;
}

TEST(DecodeStatistics, ReadsJsonAndYamlLeniently) {
  model::Statistics full;
  full.AssetId = "x";
  full.Status = "Running";
  full.ElapsedTime = "1h";
  full.TotalRequests = 952;
  full.CriticalRequests = 3;
  full.HighRequests = 12;
  full.UniqueURLs = 87;
  full.UniqueSources = 41;
  full.StartupTimeUnix = 1731513506;
  full.LegitRequests = 930;
  full.MalicRequests = 15;
  full.ReadinessDP = "Level 1";
  full.RecommendationDP = "Continue";
  model::Statistics few;
  few.Status = "Running";
  few.TotalRequests = -9223372036854775807 - 1;
  few.StartupTimeUnix = 255;

  struct Case {
    std::string in;
    model::Statistics want;
  };
  const Case cases[] = {
      {R"({"assetid":"x","status":"Running","elapsedtime":"1h","totalRequests":952,"criticalRequests":3,
          "highRequests":12,"uniqueUrls":87,"uniqueSources":41,"startupTime":1731513506,
          "legitimateRequests":930,"maliciousRequests":15,"readinessDisplayName":"Level 1",
          "recommendationDisplayName":"Continue","unknown":{"deep":[1,2]}})",
       full},
      {"status: Running\ntotalRequests: -9223372036854775808\nstartupTime: 0xff\nStatus: ignored\n"
       "uniqueUrls: null\nhighRequests: ~\nreadinessDisplayName:\nextra: [a, b]\n",
       few},
      {"", model::Statistics{}},
      {"# only a comment\n", model::Statistics{}},
      {"{}", model::Statistics{}},
      {"null", model::Statistics{}},
  };
  for (const Case& c : cases) {
    auto got = model::DecodeStatistics(c.in);
    ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().Plain();
    EXPECT_EQ(Fields(*got), Fields(c.want)) << c.in;
  }
}

TEST(DecodeStatistics, WrongKindsFailTheWholeAnswer) {
  for (const std::string& in : std::vector<std::string>{"totalRequests: abc", "totalRequests: \"12\"", "totalRequests: 1.5",
                         "totalRequests: 9223372036854775808", "totalRequests: [1]", "status: [a]",
                         "status: {a: 1}", "Tuning events not found", "[1, 2]", "{", "a: b: c",
                         std::string(100000, '['), "status: " + std::string(5000, '{')}) {
    auto got = model::DecodeStatistics(in);
    EXPECT_FALSE(got.has_value()) << in.substr(0, 60);
    if (!got) {
      EXPECT_FALSE(got.error().Plain().empty());
    }
  }
  auto named = model::DecodeStatistics("status: ok\ntotalRequests: abc\n");
  ASSERT_FALSE(named.has_value());
  EXPECT_EQ(named.error().Plain(), "line 2: \"totalRequests\": cannot decode a scalar into an integer");
  // The library's complaint quotes the answer; its control bytes are shown.
  auto quoted = model::DecodeStatistics("{\"status\": \"x\\\x1b\"}");
  ASSERT_FALSE(quoted.has_value());
  EXPECT_EQ(quoted.error().Plain(), "yaml-cpp: error at line 1, column 16: unknown escape character: \\x1b");
}

TEST(DecodeTuningEvents, ReadsEventsAndRejectsWrongKinds) {
  struct Case {
    std::string in;
    std::string want;  // "error" when the answer cannot be decoded
  };
  const Case cases[] = {
      {R"({"tuningEvents":[{"id":"f3a1","displayid":9,"assetid":"a","eventTitle":"/api/login","decision":"benign",
          "eventType":"url","severity":"High","metrics":[{"metric":"urls","count":4},{"metric":"sources","count":2}],
          "attackTypes":["SQL Injection","Cross Site Scripting"],"extra":{"x":1}},{"id":"b2"}],"other":1})",
       "[f3a1|9|a|/api/login|benign|url|High|urls=4;sources=2;|SQL Injection;Cross Site Scripting;]"
       "[b2|0|||||||]"},
      {"tuningEvents:\n  - id: c3\n    eventTitle: 'x: y'\n    metrics:\n      - metric: events\n        count: 3\n"
       "    attackTypes: [XSS, null]\n  - null\n",
       "[c3|0||x: y||||events=3;|XSS;;][|0|||||||]"},
      {"", ""},
      {"{}", ""},
      {"tuningEvents: null", ""},
      {"tuningEvents: []", ""},
      {"Tuning events not found", "error"},
      {"tuningEvents: {id: a}", "error"},
      {"tuningEvents: [1]", "error"},
      {"tuningEvents: [{metrics: x}]", "error"},
      {"tuningEvents: [{metrics: [{count: x}]}]", "error"},
      {"tuningEvents: [{attackTypes: [[a]]}]", "error"},
      {"tuningEvents: [{severity: {a: 1}}]", "error"},
      {"tuningEvents: [{id: a}", "error"},
      {"tuningEvents: " + std::string(100000, '['), "error"},
  };
  for (const Case& c : cases) {
    auto got = model::DecodeTuningEvents(c.in);
    EXPECT_EQ(got ? Show(*got) : "error", c.want) << c.in.substr(0, 80);
  }
}

}  // namespace
