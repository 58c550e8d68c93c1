// Answers read as they arrive give what the whole text gives, piece by
// piece, within a budget, and without holding what they do not need.
#include "model/decode_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/decode.h"
#include "model/decode_paths.h"
#include "model/json_layout.h"

namespace {

using ::testing::HasSubstr;
using Verdict = model::StreamedAnswer<model::TuningEventsResponse>::Verdict;

// A budget with a limit that remembers what is taken at the end.
class Counted final : public model::RecordBudget {
 public:
  explicit Counted(size_t limit = SIZE_MAX) : limit_(limit) {}
  bool Take(size_t bytes) override {
    if (now > limit_ || bytes > limit_ - now) return false;
    now += bytes;
    return true;
  }
  void Give(size_t bytes) override { now -= bytes; }
  size_t now = 0;

 private:
  size_t limit_;
};

// A source that fails after handing on the first bytes.
class Breaking final : public model::AnswerSource {
 public:
  explicit Breaking(std::string first) : first_(std::move(first)) {}
  errors::Result<std::string_view> Next() override {
    if (!sent_) {
      sent_ = true;
      return std::string_view(first_);
    }
    return errors::Fail(errors::New("connection reset"));
  }

 private:
  std::string first_;
  bool sent_ = false;
};

std::string Outcome(const errors::Result<model::TuningEventsResponse>& r) {
  if (!r) return "error: " + r.error().Plain();
  std::string out;
  for (const auto& e : r->TuningEvents) {
    out += "[" + e.ID + "|" + e.EventTitle + "|" + e.Severity + "|" + std::to_string(e.Metrics.size()) + "|" +
           std::to_string(e.AttackTypes.size()) + "]";
  }
  return out;
}

std::string Outcome(const model::StreamedAnswer<model::TuningEventsResponse>& r) {
  if (r.verdict == Verdict::kDecoded) return Outcome(errors::Result<model::TuningEventsResponse>(r.value));
  if (r.verdict != Verdict::kUndecodable || !r.error) return "no verdict";
  return "error: " + r.error->Plain();
}

// Answers of every layout the whole-text reading distinguishes: plain JSON,
// JSON the YAML reader reads otherwise, YAML, wrong kinds, broken text.
const std::vector<std::string> kAnswers = {
    R"({"tuningEvents":[{"id":"f3a1","eventTitle":"/api/login","severity":"High","metrics":[{"metric":"urls","count":4}],"attackTypes":["SQL Injection"],"extra":{"x":[1,2]}},{"id":"b2"}]})",
    "{\"tuningEvents\":\r\n [{\"id\": \"c\",\n \"eventTitle\": \"t\"}]}",
    "{\"tuningEvents\": [{\"id\"\n: \"split key\"}]}",
    "{\"tuningEvents\": [{\"id\": \"\\ud83d\\ude00\"}]}",
    "{\"tuningEvents\": [{\"id\": \"lone\r\"}]}\r",
    "tuningEvents:\n  - id: y1\n    attackTypes: [XSS, null]\n  - null\n",
    "{\"tuningEvents\":[{\"metrics\":\"x\"}]}",
    "{\"tuningEvents\":\n  [\n    {\"id\": \"a\"},\n    {\"count\": 1, \"attackTypes\": [[\"a\"]]}\n  ]\n}",
    "{\"tuningEvents\":[{\"metrics\":[{\"count\":12345678901234567890}]}]}",
    "{\"tuningEvents\":[{\"severity\":true,\"eventTitle\":1.50,\"id\":-0}]}",
    "Tuning events not found",
    "{\"tuningEvents\": [{\"id\": \"a\"}",
    "",
    "null",
};

TEST(ReadTuningEvents, GivesWhatTheWholeTextGivesWhateverThePieces) {
  for (const std::string& answer : kAnswers) {
    const std::string whole = Outcome(model::DecodeTuningEvents(answer));
    for (size_t piece : {size_t{1}, size_t{7}, std::string::npos}) {
      SCOPED_TRACE(answer.substr(0, 60) + " in pieces of " + std::to_string(piece));
      model::TextSource source(answer, piece);
      Counted budget;
      auto read = model::ReadTuningEvents(source, budget);
      EXPECT_EQ(Outcome(read), whole);
      EXPECT_EQ(read.size, answer.size());
      // What a failed reading took goes back; kept records are counted.
      if (read.verdict != Verdict::kDecoded) {
        EXPECT_EQ(budget.now, 0u);
      } else if (!read.value.TuningEvents.empty()) {
        EXPECT_GT(budget.now, 0u);
      }
    }
  }
}

TEST(ReadStatistics, GivesWhatTheWholeTextGives) {
  for (const std::string& answer :
       {std::string(R"({"status":"ready","totalRequests":952,"startupTime":1731513506,"unknown":[1]})"),
        std::string("status: Running\ntotalRequests: 0x10\n"), std::string("totalRequests: abc"),
        std::string("{\"totalRequests\": \"12\"}"), std::string()}) {
    auto whole = model::DecodeStatistics(answer);
    model::TextSource source(answer, 5);
    Counted budget;
    auto read = model::ReadStatistics(source, budget);
    SCOPED_TRACE(answer);
    ASSERT_EQ(read.verdict == model::StreamedAnswer<model::Statistics>::Verdict::kDecoded, whole.has_value());
    if (whole) {
      EXPECT_EQ(read.value, *whole);
    } else {
      ASSERT_TRUE(read.error);
      EXPECT_EQ(read.error->Plain(), whole.error().Plain());
    }
  }
}

// Past the size the YAML reader is given, an answer that needs it is refused
// with a message that says why, and a wrong kind in plain JSON is worded by
// the JSON reader exactly as the YAML reader words it, line included.
TEST(ReadTuningEvents, LargeAnswersAreNeverGivenToTheYamlReader) {
  model::StreamLimits limits;
  limits.yamlAnswer = 1024;
  std::string events;
  for (int i = 0; i < 100; ++i) events += "    {\"id\": \"e" + std::to_string(i) + "\", \"eventTitle\": \"t\"},\n";
  const std::string wrongKinds[] = {
      "{\"tuningEvents\": [\n" + events + "    {\"metrics\": \"x\"}\n  ]\n}",
      "{\"tuningEvents\": [\n" + events + "    {\"metrics\": [{\"count\": 1.5}]}\n  ]\n}",
      "{\"tuningEvents\": [\n" + events + "    {\"metrics\": [7\n]}\n  ]\n}",
      "{\"tuningEvents\": [\n" + events + "    7\n  ]\n}",
      "{\"tuningEvents\": {\"a\": 1}, \"x\": \"" + std::string(2000, 'x') + "\"}",
  };
  for (const std::string& answer : wrongKinds) {
    SCOPED_TRACE(answer.substr(answer.size() - 60));
    model::TextSource source(answer, 100);
    Counted budget;
    auto read = model::ReadTuningEvents(source, budget, limits);
    auto yaml = model::decoding::YamlTuningEvents(answer);
    ASSERT_FALSE(yaml);
    ASSERT_EQ(read.verdict, Verdict::kUndecodable);
    EXPECT_EQ(read.error->Plain(), yaml.error().Plain());
    EXPECT_EQ(budget.now, 0u);
  }

  const std::string yaml = "tuningEvents:\n" + std::string(2000, ' ') + "- id: a\n";
  model::TextSource source(yaml);
  Counted budget;
  auto read = model::ReadTuningEvents(source, budget, limits);
  ASSERT_EQ(read.verdict, Verdict::kUndecodable);
  EXPECT_EQ(read.error->Plain(), "the answer is not plain JSON, and at " + std::to_string(yaml.size()) +
                                     " bytes it is too large to be read as YAML (1024 bytes at most)");
}

TEST(ReadTuningEvents, StopsAtTheBudgetAndGivesBackWhatItTook) {
  std::string answer = R"({"tuningEvents":[)";
  for (int i = 0; i < 1000; ++i) answer += std::string(i ? "," : "") + R"({"id":"a-long-enough-identifier"})";
  answer += "]}";
  Counted unlimited;
  model::TextSource whole(answer);
  ASSERT_EQ(model::ReadTuningEvents(whole, unlimited).verdict, Verdict::kDecoded);
  // sizeof(TuneEvent) per slot and a heap block per ID, at the least.
  EXPECT_GT(unlimited.now, 1000 * (sizeof(model::TuneEvent) + 32));

  struct Pulled final : model::AnswerSource {
    explicit Pulled(std::string_view text) : inner(text, 1000) {}
    errors::Result<std::string_view> Next() override {
      auto piece = inner.Next();
      if (piece) taken += piece->size();
      return piece;
    }
    model::TextSource inner;
    size_t taken = 0;
  } source(answer);
  Counted budget(unlimited.now / 2);
  auto read = model::ReadTuningEvents(source, budget);
  EXPECT_EQ(read.verdict, Verdict::kBudgetSaidNo);
  EXPECT_EQ(budget.now, 0u);
  EXPECT_LT(source.taken, answer.size()) << "the rest of the answer was read after the budget said no";

  // A single long value counts while the parser holds it, before it is a record.
  const std::string longTitle = R"({"tuningEvents":[{"eventTitle":")" + std::string(1 << 20, 't') + "\"}]}";
  model::TextSource titled(longTitle, 4096);
  Counted small(1 << 20);
  EXPECT_EQ(model::ReadTuningEvents(titled, small).verdict, Verdict::kBudgetSaidNo);
  EXPECT_EQ(small.now, 0u);
}

TEST(ReadTuningEvents, FindsThePhraseAcrossPiecesAndKeepsTheHead) {
  const std::string answer = "<html>Tuning events not found for this asset</html>";
  model::StreamLimits limits;
  limits.lookFor = "Tuning events not found";
  limits.shownHead = 10;
  model::TextSource source(answer, 3);
  model::NoBudget budget;
  auto read = model::ReadTuningEvents(source, budget, limits);
  EXPECT_EQ(read.verdict, Verdict::kUndecodable);
  EXPECT_TRUE(read.found);
  EXPECT_EQ(read.head, "<html>Tuni");
  EXPECT_EQ(read.size, answer.size());

  Breaking broken(R"({"tuningEvents":[{"id":"a"},)");
  auto failed = model::ReadTuningEvents(broken, budget, limits);
  EXPECT_EQ(failed.verdict, Verdict::kSourceFailed);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->Plain(), "connection reset");
}

// The layout check gives its verdict whether the text comes whole or a byte
// at a time, escapes and line ends split across pieces included.
TEST(LayoutScan, SameVerdictWholeOrByteByByte) {
  struct Case {
    std::string text;
    bool plain;
  };
  const Case cases[] = {
      {"{\"a\": 1}", true},
      {"{\"a\"\n: 1}", false},                    // key and colon on two lines
      {"{\"" + std::string(1001, 'k') + "\": 1}", false},  // key and colon too far apart
      {"{\"a\": \"\\ud83d\"}", false},             // an escaped high surrogate
      {"{\"a\": \"\\uD7FF\"}", true},
      {"{\"a\": \"\\\\ud800\"}", true},           // an escaped backslash, then text
      {"\"\\u\"", true},                          // an escape cut short at the end
      {"{\"a\":\r\n1}", true},
      {"{\"a\":\r1}", false},                      // a carriage return alone
      {"{\"a\": 1}\r", false},
      {std::string(257, '['), false},
      {std::string(256, '['), true},
      {std::string("{\"a\":\0}", 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    model::decoding::LayoutScan bytes;
    for (char ch : c.text) bytes.Feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytes.Finish(), c.plain);
    EXPECT_EQ(model::decoding::PlainLayout(c.text), c.plain);
  }
}

}  // namespace
