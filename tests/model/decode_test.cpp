/*
 * Checks how JSON and YAML answers become statistics and tuning events, and which answers are
 * refused with what message. The first tests go through the public decoders and compare the
 * records by way of Fields and Show. The DecodePaths tests call the JSON and YAML readers directly
 * on the same text, then the public decoder, and hold all of them to the YAML reader's result and
 * wording. The last test covers YAML aliases, which are refused even in tiny answers. The tests
 * share no state and can run in any order.
 */
#include "model/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "model/decode_paths.h"
#include "support/records.h"

namespace {

// Ties the fields into a tuple of references, so the record must outlive the comparison. A field
// left out of this list is not compared by the tests that use it.
auto Fields(const model::Statistics& s) {
  return std::tie(s.AssetId, s.Status, s.ElapsedTime, s.TotalRequests, s.CriticalRequests, s.HighRequests,
                  s.UniqueURLs, s.UniqueSources, s.StartupTimeUnix, s.LegitRequests, s.MalicRequests,
                  s.ReadinessDP, s.RecommendationDP);
}

// Flattens the events into one line for comparison. Each metric and attack type ends with a
// semicolon, so empty entries stay visible: "XSS;;" is two attack types, the second one empty. An
// event with nothing set gives "[|0|||||||]".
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
  model::Statistics full = test_support::WorkedStatistics();
  full.AssetId = "x";
  // Fields not set here keep their defaults, which is what the second case expects for null, "~"
  // and a key without a value. Its "Status: ignored" line shows that keys are matched by case.
  model::Statistics few;
  few.Status = "Running";
  // The lowest 64-bit integer is written as a subtraction because 9223372036854775808 without its
  // sign does not fit a signed 64-bit type.
  few.TotalRequests = -9223372036854775807 - 1;
  // The YAML case writes this as 0xff, so hexadecimal integers have to be accepted.
  few.StartupTimeUnix = 255;

  struct Case {
    std::string in;
    model::Statistics want;
  };
  // The last four cases, empty text, a lone comment, "{}" and "null", are valid answers that give
  // a default record, not errors.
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

// One unfit value fails the answer; no partly filled record is returned. Among the inputs are a
// quoted number, a fraction, an integer one past the 64-bit maximum and brackets nested thousands
// deep, which must come back as an ordinary error.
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
  // A null entry in the event list still takes a slot and becomes an event with defaults, and a
  // null attack type becomes an empty string. A missing or null list means no events, whereas a
  // map or a scalar in its place is an error.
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
    // The word "error" cannot be mistaken for a decoded answer, because Show gives either an empty
    // string or text starting with "[".
    EXPECT_EQ(got ? Show(*got) : "error", c.want) << c.in.substr(0, 80);
  }
}

}  // namespace

// The JSON reader against the YAML reader on the same answers: it settles
// the answers it can read exactly as the YAML reader does, and leaves the
// rest to it.
TEST(DecodePaths, JsonReaderAgreesWithYamlReaderOrLeavesTheAnswerToIt) {
  using model::decoding::JsonVerdict;
  // The verdict is the JSON reader's alone. kDecoded and kWrongKind bind the YAML reader to
  // succeed or to fail as well; kNotPlain says nothing about it, since such text may still be good
  // YAML, as the empty answer is.
  struct Case {
    std::string name, in;
    JsonVerdict verdict;
  };
  // Expected records are not spelled out, as the YAML reader's record is the reference. Two inputs
  // depend on how they are written: the literal after \xff is split so that the 1 is not taken
  // into the hex escape, and the text with a NUL is given its length of 10 because it would
  // otherwise end at the NUL.
  const Case cases[] = {
      {"compact answer", R"({"tuningEvents":[{"id":"f3a1","metrics":[{"metric":"urls","count":4}],"attackTypes":["x"]}]})",
       JsonVerdict::kDecoded},
      {"later duplicate wins, a null one keeps the field",
       R"({"tuningEvents":[{"id":"a","id":"b","metrics":[{"count":1}],"metrics":null,"attackTypes":["x"],"attackTypes":[]}]})",
       JsonVerdict::kDecoded},
      {"numbers and booleans in text fields keep their literal text",
       R"({"tuningEvents":[{"id":-0,"eventTitle":1.50E+3,"decision":true,"severity":12345678901234567890123,"attackTypes":[false,-7,null]}]})",
       JsonVerdict::kDecoded},
      {"null entries and unknown keys", R"({"tuningEvents":[null,{"x":{"y":[1,{"z":null}]}}],"other":[[]]})",
       JsonVerdict::kDecoded},
      {"integer edges", R"({"tuningEvents":[{"displayid":-9223372036854775808,"metrics":[{"count":9223372036854775807}]}]})",
       JsonVerdict::kDecoded},
      {"escapes", R"({"tuningEvents":[{"id":"\u00e9\/\"\\\b\f\n\r\t\u0000\u2028"}]})", JsonVerdict::kDecoded},
      {"indented with tabs and CR LF", "{\r\n\t\"tuningEvents\": [\n\t\t{\"id\": \"a\"}\n\t]\n}\n", JsonVerdict::kDecoded},
      {"null answer", "null", JsonVerdict::kDecoded},
      {"number written as text", R"({"tuningEvents":[{"displayid":"5"}]})", JsonVerdict::kWrongKind},
      {"fraction in an integer", R"({"tuningEvents":[{"displayid":5.0}]})", JsonVerdict::kWrongKind},
      {"integer past the range", R"({"tuningEvents":[{"displayid":9223372036854775808}]})", JsonVerdict::kWrongKind},
      {"boolean in an integer", R"({"tuningEvents":[{"metrics":[{"count":true}]}]})", JsonVerdict::kWrongKind},
      {"list in a text", R"({"tuningEvents":[{"id":[1],"id":"b"}]})", JsonVerdict::kWrongKind},
      {"text where the list belongs", R"({"tuningEvents":""})", JsonVerdict::kWrongKind},
      {"scalar answer", R"("x")", JsonVerdict::kWrongKind},
      {"list answer", "[]", JsonVerdict::kWrongKind},
      {"key and colon on two lines", "{\"tuningEvents\"\n:[]}", JsonVerdict::kNotPlain},
      {"lone carriage return", "{\"tuningEvents\":[{\"id\":\r\"a\"}]}", JsonVerdict::kNotPlain},
      {"surrogate pair escape", R"({"tuningEvents":[{"id":"\ud83d\ude00"}]})", JsonVerdict::kNotPlain},
      {"key longer than the YAML reader takes", "{\"" + std::string(1100, 'k') + "\":1}", JsonVerdict::kNotPlain},
      {"deep nesting", "{\"x\":" + std::string(300, '[') + std::string(300, ']') + "}", JsonVerdict::kNotPlain},
      {"invalid UTF-8", "{\"tuningEvents\":[{\"id\":\"e\xff" "1\"}]}", JsonVerdict::kNotPlain},
      {"YAML", "tuningEvents:\n  - id: a\n", JsonVerdict::kNotPlain},
      {"trailing comma", R"({"tuningEvents":[],})", JsonVerdict::kNotPlain},
      {"empty", "", JsonVerdict::kNotPlain},
      {"NUL after the answer", std::string("{}\0garbage", 10), JsonVerdict::kNotPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto json = model::decoding::JsonTuningEvents(c.in);
    const auto yaml = model::decoding::YamlTuningEvents(c.in);
    EXPECT_EQ(json.verdict, c.verdict);
    if (json.verdict == JsonVerdict::kDecoded) {
      ASSERT_TRUE(yaml.has_value()) << yaml.error().Plain();
      // Show comes first for a readable difference; the full comparison after it also covers
      // whatever Show does not print.
      EXPECT_EQ(Show(json.value), Show(*yaml));
      EXPECT_EQ(json.value, *yaml);
    }
    // If the YAML reader accepted such an answer, the JSON reader would be turning away something
    // that can be read.
    if (json.verdict == JsonVerdict::kWrongKind) {
      EXPECT_FALSE(yaml.has_value());
    }
    // The decoder as the tool uses it says what the YAML reader says.
    const auto used = model::DecodeTuningEvents(c.in);
    // This must hold before the branches below, which take the value or the error from both
    // results on the strength of one.
    ASSERT_EQ(used.has_value(), yaml.has_value());
    if (used) {
      EXPECT_EQ(*used, *yaml);
    } else {
      EXPECT_EQ(used.error().Plain(), yaml.error().Plain());
    }
  }

  // The first status is a number and the second a text; the later one wins. The null leaves
  // uniqueUrls at its default.
  auto stats = model::decoding::JsonStatistics(R"({"status":7,"totalRequests":-1,"uniqueUrls":null,"status":"ok"})");
  ASSERT_EQ(stats.verdict, JsonVerdict::kDecoded);
  EXPECT_EQ(stats.value.Status, "ok");
  EXPECT_EQ(stats.value.TotalRequests, -1);
  EXPECT_EQ(stats.value, *model::decoding::YamlStatistics(R"({"status":7,"totalRequests":-1,"uniqueUrls":null,"status":"ok"})"));
  // A wrong kind in JSON is worded by the YAML reader, with its line.
  auto wrong = model::DecodeStatistics("{\"status\":\"ok\",\n\"totalRequests\":\"12\"}");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().Plain(), "line 2: \"totalRequests\": cannot decode a scalar into an integer");
}

// Aliases let a small answer stand for an enormous one; the service never
// sends them, so they are refused outright. Anchors alone change nothing.
TEST(DecodePaths, YamlAliasesAreRefused) {
  // Ten levels, a to j, each list ten times the one before: a holds 10 values, b 100, and j would
  // hold ten billion, all from about 500 characters of text.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char level = 'b'; level <= 'j'; ++level) {
    bomb += std::string(1, level) + ": &" + level + " [";
    // Each line refers to the anchor one letter back, so the line for b holds ten times "*a". The
    // cast is needed because level - 1 is an int, which cannot be appended to a string.
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + static_cast<char>(level - 1);
    bomb += "]\n";
  }
  bomb += "tuningEvents:\n  - attackTypes: *j\n";
  // A single harmless alias, so the refusal is shown to depend on the alias itself and not on the
  // expanded size.
  const std::string small = "tuningEvents:\n  - &e {id: a}\n  - *e\n";
  for (const std::string& in : {bomb, small}) {
    auto events = model::DecodeTuningEvents(in);
    ASSERT_FALSE(events.has_value()) << in;
    EXPECT_THAT(events.error().Plain(), ::testing::HasSubstr("the answer holds a YAML alias, which answers may not use"));
  }
  // The position is that of the alias, the asterisk in "  - *e" on the third line, and not that of
  // its anchor on the second.
  EXPECT_EQ(model::DecodeTuningEvents(small).error().Plain(),
            "line 3, column 5: the answer holds a YAML alias, which answers may not use");
  // The statistics decoder refuses aliases too, even one that stands for a plain text value.
  auto stats = model::DecodeStatistics("status: &s ok\nrecommendationDisplayName: *s\n");
  ASSERT_FALSE(stats.has_value());

  auto anchored = model::DecodeTuningEvents("tuningEvents:\n  - &e {id: a}\n");
  ASSERT_TRUE(anchored.has_value()) << anchored.error().Plain();
  EXPECT_EQ(Show(*anchored), "[a|0|||||||]");
}
