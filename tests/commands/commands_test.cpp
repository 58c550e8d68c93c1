// The commands against a stand-in tuning service over real HTTP: what they
// report, what they send, and the status a script sees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fmt/format.h>

#include "commands/command_line.h"
#include "commands/run.h"
#include "operations/harness.h"
#include "operations/operations.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Keeps in memory what a command writes. With broken set, each Write fails and leaves text as it
// was, while Flush still succeeds, so a failure seen by a test comes from Write.
class Recorder final : public commands::Output {
 public:
  errors::Status Write(std::string_view bytes) override {
    if (broken) return errors::Fail(errors::New("write: broken pipe"));
    text += bytes;
    return {};
  }
  errors::Status Flush() override { return {}; }
  std::string text;
  bool broken = false;
};

// e1 has every field the reports show, while e2 lacks decision, metrics and attack types. Their
// order matters: reports and sent decisions are expected to follow it.
const std::string kEvents =
    R"({"tuningEvents":[{"id":"e1","eventTitle":"/login","eventType":"url","severity":"High","decision":"undecided",)"
    R"("metrics":[{"metric":"urls","count":4}],"attackTypes":["SQL Injection"]},)"
    R"({"id":"e2","eventTitle":"10.0.0.7","eventType":"source","severity":"Low"}]})";
// Decided as the service writes decisions: in any letter case.
const std::string kDecided =
    R"({"tuningEvents":[{"id":"d1","eventTitle":"/admin","eventType":"url","severity":"Critical","decision":"Benign"},)"
    R"({"id":"d2","eventTitle":"/Login/reset","eventType":"url","severity":"High","decision":"malicious"}]})";
// The columns are deliberately unsorted, one cell holds <nil>, and the second row needs CSV
// quoting for a comma and for doubled quotes. That lets one text show sorting, leaving out and
// unquoting.
const std::string kLogs = "b,a,c\n1,x<y,<nil>\n\"2, two\",\"say \"\"hi\"\"\",3\n";

// Takes a command the whole way: its arguments are parsed, it runs against the HTTP service, and
// the test looks at the status, both output streams and the requests the service saw.
class Commands : public ops_test::OpsTest {
 protected:
  // Both recorders are emptied first, so each call's output can be checked by itself. inputReads
  // is not reset and counts over the whole test. Arguments that do not parse fail the test and
  // give -1, which no test here expects as a status.
  int Run(std::vector<std::string> args) {
    out.text.clear();
    err.text.clear();
    auto parsed = commands::ParseCommandLine(args);
    EXPECT_TRUE(parsed.line) << parsed.err;
    if (!parsed.line) return -1;
    // Stands in for standard input: it ignores the size it is passed, hands over the whole of
    // input at each call, and counts the calls so that a test can tell whether input was touched.
    commands::Streams streams{out, err, [this](size_t) -> errors::Result<std::string> {
                                ++inputReads;
                                return input;
                              }};
    return commands::Run(*parsed.line, state, streams);
  }
  // Gives "target body" for each POST in the order of arrival. The process-table request is a POST
  // too but carries no decision, so it is left out; without that, the checks for "nothing was
  // sent" could not hold.
  std::vector<std::string> Posts() {
    std::vector<std::string> posts;
    for (const auto& r : service.Requests()) {
      if (r.method == "POST" && r.target != "/api/v2/process-table") posts.push_back(r.target + " " + r.body);
    }
    return posts;
  }
  // Undecided suggestions come from /tuning and decided ones from /tuning/review. The ID "a/2"
  // holds a slash, which must travel as %2F, or it would read as one more path segment. A test
  // that needs another answer for one of these paths sets it after this call.
  void ServeEvents() {
    Assets({"a1", "a/2"});
    service.Answer("/api/v2/assets/a1/tuning", {200, kEvents});
    service.Answer("/api/v2/assets/a%2F2/tuning", {200, R"({"tuningEvents":[{"id":"e3","eventType":"url"}]})"});
    service.Answer("/api/v2/assets/a1/tuning/review", {200, kDecided});
    service.Answer("/api/v2/assets/a%2F2/tuning/review", {200, R"({"tuningEvents":[]})"});
  }
  // The IDs a JSON events report lists, in order.
  std::vector<std::string> ListedIds() const {
    std::vector<std::string> ids;
    for (const auto& e : nlohmann::json::parse(out.text)) ids.push_back(e["id"]);
    return ids;
  }

  Recorder out, err;
  std::string input;
  int inputReads = 0;
};

TEST_F(Commands, StatsPrintWhatSucceededAndNameEachFailure) {
  // The failing asset stands between two good ones, so the report shows that the fetch goes on
  // past it.
  Assets({"a1", "down", "a2"});
  service.Answer("/api/v2/assets/a1/statistics", {200, R"({"statistics":{"status":"notReady","totalRequests":7}})"});
  service.Answer("/api/v2/assets/down/statistics", {503, "down"});
  service.Answer("/api/v2/assets/a2/statistics", {200, R"({"statistics":{"startupTime":0}})"});

  // Status 1 and a usable report go together: one asset failed, yet the two others are still a
  // well-formed JSON array.
  EXPECT_EQ(Run({"stats", "-o", "json"}), 1);
  const auto doc = nlohmann::json::parse(out.text);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0]["assetId"], "a1");
  // The service's own status is kept beside the wording derived from it: "notReady" reads as
  // "Collecting data", and for a2, which sends no status, the wording is "Running".
  EXPECT_EQ(doc[0]["learningStatus"], "Collecting data");
  EXPECT_EQ(doc[0]["status"], "notReady");
  EXPECT_EQ(doc[0]["totalRequests"], 7);
  EXPECT_EQ(doc[1]["assetId"], "a2");
  EXPECT_EQ(doc[1]["learningStatus"], "Running");
  EXPECT_EQ(doc[1]["startupTime"], 0);
  // A startup time of 0 counts as a value and not as absent: the number is kept and a readable
  // string is added next to it.
  EXPECT_TRUE(doc[1]["learningStartup"].is_string());
  EXPECT_THAT(err.text, AllOf(HasSubstr("cannot get statistics for asset: down: request "),
                              HasSubstr("response code: 503, body: down\n")));

  // Chosen assets, in the order given; one that is not in the policy fails
  // without a request.
  service.Forget();
  // Words and -asset add up to one list, here a2, nope, a1. The order of the report is that of the
  // list and not that of the policy, where a1 comes first.
  EXPECT_EQ(Run({"stats", "a2", "nope", "-asset", "a1"}), 1);
  EXPECT_THAT(out.text, AllOf(testing::StartsWith("==============\nAsset Id           : a2\n"),
                              HasSubstr("==============\nAsset Id           : a1\nLearning Status    : Collecting data\n")));
  EXPECT_EQ(err.text, "asset is not in the agent's policy: nope\n");
  EXPECT_THAT(service.Targets(), Not(testing::Contains(HasSubstr("nope"))));

  EXPECT_EQ(Run({"stats", "a1"}), 0);
  EXPECT_EQ(err.text, "");
}

TEST_F(Commands, EventsCarryEveryFieldAndTheirIds) {
  ServeEvents();
  service.Answer("/api/v2/assets/a1/tuning/review", {200, R"({"tuningEvents":[{"id":"d1","decision":"benign"}]})"});
  // The decided list of a/2 fails from here on. The first two runs do not show decided events and
  // must end with 0 all the same; only the one with -decided may notice.
  service.Answer("/api/v2/assets/a%2F2/tuning/review", {500, "broken"});

  EXPECT_EQ(Run({"events", "-o", "json"}), 0);
  const auto doc = nlohmann::json::parse(out.text);
  ASSERT_EQ(doc.size(), 3u);
  EXPECT_EQ(doc[0], nlohmann::json::parse(R"({"assetId":"a1","id":"e1","tuningId":1,"type":"url","title":"/login",
      "severity":"High","decision":"undecided","metrics":[{"metric":"urls","count":4}],"attackTypes":["SQL Injection"]})"));
  EXPECT_EQ(doc[2]["assetId"], "a/2");
  // The tuning ID is a number within one asset: e3 is the third event listed but the first of a/2,
  // so it gets 1 again. Only the event ID can name an event across assets.
  EXPECT_EQ(doc[2]["tuningId"], 1);

  EXPECT_EQ(Run({"events", "a1"}), 0);
  // The label of the title follows the event type, so for a "url" event the line reads "Url".
  EXPECT_THAT(out.text, testing::StartsWith("==============\nEvent Id      : e1\nTuning Id     : 1\nAsset Id      : a1\n"
                                            "Url           : /login\n"));

  // The decision of d1 is listed although a/2 fails, and the failure still turns the status into
  // 1.
  EXPECT_EQ(Run({"events", "-decided", "-o", "json"}), 1);
  EXPECT_EQ(nlohmann::json::parse(out.text)[0]["decision"], "benign");
  EXPECT_THAT(err.text, HasSubstr("cannot get tuning events for asset: a/2: request /api/v2/assets/a%2F2/tuning/review"));
}

TEST_F(Commands, LogsInEveryFormAndToAFile) {
  ServeEvents();
  service.Answer("/api/v2/assets/a%2F2/logs", {200, kLogs});

  // The asset is found among the suggestions.
  EXPECT_EQ(Run({"logs", "e3", "-o", "json"}), 0) << err.text;
  const auto rows = nlohmann::json::parse(out.text);
  // Keys come out sorted although the header is b,a,c, and the first row has no "c" because its
  // cell held <nil>.
  EXPECT_EQ(rows, nlohmann::json::parse(R"([{"a":"x<y","b":"1"},{"a":"say \"hi\"","b":"2, two","c":"3"}])"));
  EXPECT_THAT(out.text, HasSubstr(R"("a": "x\u003cy")"));  // escaped as the logs view escapes
  // The logs request comes last, after the suggestions were fetched to learn that e3 belongs to
  // a/2. The slash is encoded in this path as well.
  EXPECT_THAT(service.Targets().back(), "GET /api/v2/assets/a%2F2/logs?id=e3");

  // With -asset nothing else is asked.
  service.Forget();
  EXPECT_EQ(Run({"logs", "-asset", "a/2", "e3"}), 0);
  EXPECT_THAT(service.Targets(), ElementsAre("GET /api/v2/assets/a%2F2/logs?id=e3"));
  // Text is the default format and prints one object after another, with four blanks of indent and
  // no array around them. The output as a whole is therefore not one JSON document, unlike that of
  // "-o json".
  EXPECT_EQ(out.text, "{\n    \"a\": \"x\\u003cy\",\n    \"b\": \"1\"\n}\n{\n    \"a\": \"say \\\"hi\\\"\",\n"
                      "    \"b\": \"2, two\",\n    \"c\": \"3\"\n}\n");

  // CSV as the export writes it, to standard output or to a file.
  auto spooled = operations::SpoolLogsText(kLogs);
  ASSERT_TRUE(spooled) << spooled.error().Plain();
  ASSERT_TRUE(operations::SaveTuningEventLogsTo(terminal, dir.string(), "e3", *spooled));
  const std::string exported = ops_test::ReadFile(dir / "viewLogs-e3.csv");
  EXPECT_EQ(Run({"logs", "-asset=a/2", "e3", "-o=csv"}), 0);
  EXPECT_EQ(out.text, exported);
  EXPECT_EQ(Run({"logs", "-asset=a/2", "e3", "-o=csv", "-out", (dir / "out.csv").string()}), 0);
  // With -out the report goes to the file alone, and standard output stays empty.
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(ops_test::ReadFile(dir / "out.csv"), exported);

  // The directory "none" does not exist, so the file cannot be created. That is a failure of the
  // run, status 1, and not a usage error, which would be 2.
  EXPECT_EQ(Run({"logs", "-asset=a/2", "e3", "-out", (dir / "none" / "x").string()}), 1);
  EXPECT_THAT(err.text, HasSubstr("failed creating file: "));
}

TEST_F(Commands, LogsOfAnUnknownOrFailingEventFail) {
  ServeEvents();
  service.Answer("/api/v2/assets/a1/logs", {404, "no logs"});
  // "zz" is in no list of suggestions, so there is no asset to ask for logs. In the next run e1 is
  // found under a1 and it is the logs request itself that fails, with another message.
  EXPECT_EQ(Run({"logs", "zz"}), 1);
  EXPECT_THAT(err.text, HasSubstr("no tuning suggestion has the ID: zz"));
  EXPECT_EQ(Run({"logs", "e1", "-o", "json"}), 1);
  // Nothing is printed before the logs have been read, so a failing run leaves no half report, not
  // even an opening bracket.
  EXPECT_EQ(out.text, "");
  EXPECT_THAT(err.text, HasSubstr("cannot get the logs of tuning suggestion: e1: Failed To get logs for tuning event: e1"));
}

TEST_F(Commands, SummaryInTextAndJson) {
  ServeEvents();
  // Four rows, chosen for their edges: the first and last are equal, the third has no readable
  // time, one sample holds a terminal escape sequence, and another holds a line break inside
  // quotes, so that row spans two lines of the text.
  service.Answer("/api/v2/assets/a%2F2/logs",
                 {200,
                  "eventTime,sourceIp,sourceIdentifier,httpUriPath,httpMethod,httpResponseCode,matchedParameter,"
                  "matchedLocation,matchedSample,severity\n"
                  "2024-11-15T08:00:02Z,10.0.0.7,10.0.0.7,/login,POST,403,user,body,' OR 1=1 --,High\n"
                  "2024-11-15T08:00:00Z,10.0.0.8,10.0.0.8,/search,GET,200,q,url,\"<script>\x1b[2J\",Low\n"
                  "not a time,10.0.0.7,10.0.0.7,/login,POST,403,user,body,\"line1\nline2\",High\n"
                  "2024-11-15T08:00:02Z,10.0.0.7,10.0.0.7,/login,POST,403,user,body,' OR 1=1 --,High\n"});

  EXPECT_EQ(Run({"summary", "e3"}), 0) << err.text;
  EXPECT_EQ(out.text,
            "Tuning event: e3\n"
            "Asset:        a/2\n"
            "Requests:     4\n"
            "First:        2024-11-15T08:00:00Z\n"
            "Last:         2024-11-15T08:00:02Z\n"
            "Unreadable:   1 without a readable eventTime, left out of the chart\n"
            "\n"
            "Requests over time (eventTime, 1s each, UTC):\n"
            "2024-11-15T08:00:00Z  1  ####################\n"
            "2024-11-15T08:00:01Z  0\n"
            "2024-11-15T08:00:02Z  2  ########################################\n"
            "\n"
            "Sources: 2 distinct\n"
            "sourceIp  requests  share\n"
            "10.0.0.7         3  75.0%\n"
            "10.0.0.8         1  25.0%\n"
            "\n"
            "URLs: 2 distinct\n"
            "httpUriPath  requests  share\n"
            "/login              3  75.0%\n"
            "/search             1  25.0%\n"
            "\n"
            "Methods: 2 distinct\n"
            "httpMethod  requests  share\n"
            "POST               3  75.0%\n"
            "GET                1  25.0%\n"
            "\n"
            "Responses: 2 distinct\n"
            "httpResponseCode  requests  share\n"
            "403                      3  75.0%\n"
            "200                      1  25.0%\n"
            "\n"
            "Parameters: 2 distinct\n"
            "matchedParameter  matchedLocation  requests  share\n"
            "user              body                    3  75.0%\n"
            "q                 url                     1  25.0%\n"
            "\n"
            "Severities: 2 distinct\n"
            "severity  requests  share\n"
            "High             3  75.0%\n"
            "Low              1  25.0%\n"
            "\n"
            "Samples: 3 distinct\n"
            "matchedSample    requests  share\n"
            "' OR 1=1 --             2  50.0%\n"
            "<script>\\x1b[2J         1  25.0%\n"
            "line1\\nline2            1  25.0%\n");

  EXPECT_EQ(Run({"summary", "e3", "-o", "json"}), 0) << err.text;
  // JSON escapes the control byte, so the raw byte must not reach the terminal here either.
  // Parsing gives it back, as the check of the samples below shows: the JSON report loses nothing,
  // whereas the text report only displays the byte.
  EXPECT_EQ(out.text.find('\x1b'), std::string::npos);
  const auto doc = nlohmann::json::parse(out.text);
  EXPECT_EQ(doc["id"], "e3");
  EXPECT_EQ(doc["assetId"], "a/2");
  EXPECT_EQ(doc["requests"], 4);
  // Unreadable times are counted apart from the buckets: 1 + 0 + 2 in the buckets and 1 unreadable
  // make the 4 requests.
  EXPECT_EQ(doc["time"], nlohmann::json::parse(R"({"column": "eventTime", "first": "2024-11-15T08:00:00Z",
      "last": "2024-11-15T08:00:02Z", "unreadable": 1, "bucketSeconds": 1,
      "buckets": [{"start": "2024-11-15T08:00:00Z", "count": 1}, {"start": "2024-11-15T08:00:01Z", "count": 0},
                  {"start": "2024-11-15T08:00:02Z", "count": 2}]})"));
  // In JSON the share is a fraction, 3 / 4 = 0.75, not a percentage.
  EXPECT_EQ(doc["sources"], nlohmann::json::parse(R"({"columns": ["sourceIp"], "distinct": 2, "exact": true,
      "top": [{"sourceIp": "10.0.0.7", "count": 3, "share": 0.75},
              {"sourceIp": "10.0.0.8", "count": 1, "share": 0.25}]})"));
  EXPECT_FALSE(doc.contains("identifiers"));  // the same as the sources
  // Parameters are counted by name and location together, so the same name in the body and in the
  // URL would be two entries.
  EXPECT_EQ(doc["parameters"]["top"][0],
            nlohmann::json::parse(
                R"({"matchedParameter": "user", "matchedLocation": "body", "count": 3, "share": 0.75})"));
  EXPECT_EQ(doc["samples"]["top"][1]["matchedSample"], "<script>\x1b[2J");
  EXPECT_EQ(doc["samples"]["top"][2]["matchedSample"], "line1\nline2");

  // With -asset only the logs are asked for; an unknown ID fails.
  service.Forget();
  EXPECT_EQ(Run({"summary", "-asset", "a/2", "e3"}), 0);
  EXPECT_THAT(service.Targets(), ElementsAre("GET /api/v2/assets/a%2F2/logs?id=e3"));
  EXPECT_EQ(Run({"summary", "zz"}), 1);
  EXPECT_EQ(out.text, "");
  EXPECT_THAT(err.text, HasSubstr("no tuning suggestion has the ID: zz"));
  // The header has two columns and the row only one. Such a log is refused as a whole instead of
  // being summed up in part.
  service.Answer("/api/v2/assets/a%2F2/logs", {200, "a,b\n1\n"});
  EXPECT_EQ(Run({"summary", "e3"}), 1);
  EXPECT_THAT(err.text,
              HasSubstr("cannot get the logs of tuning suggestion: e3: Error while reading tuning logs file"));
}

TEST_F(Commands, DecideSendsOneRequestPerAssetAfterCheckingEveryId) {
  ServeEvents();
  // Decisions from standard input and from arguments are joined in one run. The line beginning
  // with "#" is skipped, and decisions are accepted in any letter case but sent in lower case.
  input = "e2,DISMISS\n# reviewed\ne3,malicious\n";  // sent in the order of the suggestions
  EXPECT_EQ(Run({"decide", "-f", "-", "e1=Benign", "-o", "json"}), 0) << err.text;
  EXPECT_EQ(inputReads, 1);
  // There is one POST per asset, with a/2 before a1 although the policy lists a1 first; in byte
  // order "/" comes before "1". Within a1, e1 precedes e2 as in the service's list, although the
  // two came from different sources.
  EXPECT_THAT(Posts(), ElementsAre(R"(/api/v2/assets/a%2F2/tuning [{"id":"e3","decision":"malicious"}])",
                                   R"(/api/v2/assets/a1/tuning [{"id":"e1","decision":"benign"},)"
                                   R"({"id":"e2","decision":"dismiss"}])"));
  EXPECT_EQ(nlohmann::json::parse(out.text), nlohmann::json::parse(R"([
      {"assetId":"a/2","decisions":[{"id":"e3","decision":"malicious"}]},
      {"assetId":"a1","decisions":[{"id":"e1","decision":"benign"},{"id":"e2","decision":"dismiss"}]}])"));

  service.Forget();
  // "undecided" is a valid word but never leads to a request, so this run succeeds with nothing to
  // send.
  EXPECT_EQ(Run({"decide", "e1=undecided"}), 0);
  EXPECT_THAT(Posts(), IsEmpty());
  EXPECT_THAT(err.text, HasSubstr("nothing to send"));
}

TEST_F(Commands, DecideWithABadLineSendsNothing) {
  ServeEvents();
  const auto file = dir / "decisions.csv";
  std::ofstream(file) << "e1,benign\ngone,benign\ne2,maybe\n";
  EXPECT_EQ(Run({"decide", "-f", file.string(), "e3"}), 2);
  EXPECT_THAT(Posts(), IsEmpty());
  EXPECT_EQ(out.text, "");
  // All the mistakes are reported in one run, each with its place: file and line number, or the
  // number of the argument. Checking does not stop at the first kind of error.
  EXPECT_THAT(err.text, AllOf(HasSubstr(file.string() + ":3: unknown decision \"maybe\""),
                              HasSubstr("argument 1: expected EVENT_ID=DECISION: e3"),
                              HasSubstr(file.string() + ":2: no tuning suggestion has the ID \"gone\""),
                              HasSubstr("nothing was sent")));
  EXPECT_THAT(err.text, Not(HasSubstr(":1:")));
  // With a real file name after -f, standard input is left alone. Reading it could make a script
  // wait for input that never comes.
  EXPECT_EQ(inputReads, 0);

  // A decisions file that cannot be opened counts as bad input, status 2, like a wrong line in it.
  EXPECT_EQ(Run({"decide", "-f", (dir / "missing").string()}), 2);
  EXPECT_THAT(err.text, HasSubstr("cannot read the decisions: open "));
}

TEST_F(Commands, EventFiltersCombine) {
  ServeEvents();
  struct Case {
    std::vector<std::string> filters;
    std::vector<std::string> ids;
  };
  // Different filters must all hold, while the values within one filter are alternatives. "LOW,
  // high" therefore gives e1 and e2, in the order of the service and not of the values, but "-q
  // login" with "-severity low" gives nothing, since e1 has the title and e2 the severity. With
  // "a1 -q e" the asset leaves out e3, whose ID would match.
  const std::vector<Case> cases = {
      {{}, {"e1", "e2", "e3"}},
      {{"-q", "LOGIN"}, {"e1"}},  // the title, in either letter case
      {{"-q", "e3"}, {"e3"}},     // the event ID
      {{"-q", "10.0.0"}, {"e2"}},
      {{"-severity", "high"}, {"e1"}},
      {{"-severity", "LOW, high"}, {"e1", "e2"}},
      {{"-q", "login", "-severity", "low"}, {}},
      {{"a1", "-q", "e"}, {"e1", "e2"}},
      {{"-decision", "malicious"}, {"d2"}},  // decided ones only
      {{"-decision=benign,malicious", "-q", "login"}, {"d2"}},
      {{"-decided", "-severity", "critical"}, {"d1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"events", "-o", "json"};
    args.insert(args.end(), c.filters.begin(), c.filters.end());
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(Run(args), 0) << err.text;
    // This also covers the empty result: ListedIds parses the output, so even without a match the
    // command has to print a valid empty array.
    EXPECT_EQ(ListedIds(), c.ids);
    // Finding nothing is a success with status 0. The note goes to standard error, where it does
    // not disturb the JSON.
    EXPECT_EQ(err.text, c.ids.empty() ? "no tuning event matches the filters\n" : "");
  }
}

TEST_F(Commands, EventsTellWhatTheyLeaveOut) {
  ServeEvents();
  // The byte 0xff cannot occur in UTF-8. The literal is split after it because a hex escape takes
  // in every hex digit that follows, and the "1" would become part of the number.
  service.Answer("/api/v2/assets/a1/tuning", {200, "{\"tuningEvents\":[{\"id\":\"e\xff" "1\"},{\"id\":\"e2\"}]}"});
  // Leaving out an event is only a warning, and the status stays 0. The rest of the list is still
  // reported.
  EXPECT_EQ(Run({"events", "a1", "-o", "json"}), 0);
  EXPECT_EQ(ListedIds(), std::vector<std::string>{"e2"});
  // The bad byte is written as the visible text \xff, so the message itself is valid text while
  // still telling which event is meant.
  EXPECT_EQ(err.text, "left out tuning event \"e\\xff1\" of asset: a1: its ID is not valid UTF-8, so it can be "
                      "neither shown as it is nor decided\n");
}

TEST_F(Commands, DecideAppliesTheSameDecisionsAgain) {
  ServeEvents();
  // d1 is decided benign (written Benign), d2 malicious: the first is
  // skipped, the second sent again with its new decision.
  EXPECT_EQ(Run({"decide", "e1=benign", "d1=benign", "d2=dismiss", "d1=benign"}), 0) << err.text;
  EXPECT_THAT(Posts(), ElementsAre(R"(/api/v2/assets/a1/tuning [{"id":"e1","decision":"benign"},)"
                                   R"({"id":"d2","decision":"dismiss"}])"));
  EXPECT_EQ(err.text, "argument 2: \"d1\" is decided benign already: skipped\n");
  // Skipped decisions are not counted: four arguments, two sent.
  EXPECT_EQ(out.text, "a1: 2 decisions sent\n  e1 benign\n  d2 dismiss\n");

  // Nothing left to send is no failure; undecided cannot reopen one.
  service.Forget();
  // Neither decision leads to a request, for different reasons: d1 is benign already, whatever the
  // letter case, and d2 cannot be set back to undecided. The JSON report is then an empty array,
  // so a script can still parse it.
  EXPECT_EQ(Run({"decide", "d1=BENIGN", "d2=undecided", "-o", "json"}), 0) << err.text;
  EXPECT_THAT(Posts(), IsEmpty());
  EXPECT_EQ(out.text, "[]\n");
  EXPECT_EQ(err.text, "argument 1: \"d1\" is decided benign already: skipped\n"
                      "argument 2: \"d2\" is decided malicious already, and undecided is never sent: it stays so\n"
                      "nothing to send: every decision given is made already or undecided\n");
}

TEST_F(Commands, DecideDryRunChecksAndShowsButSendsNothing) {
  ServeEvents();
  // Only e1 and e3 would be sent: d1 is benign already and "undecided" is never sent. The report
  // says "to send" where a real run says "sent", and groups by asset in the same order.
  EXPECT_EQ(Run({"decide", "--dry-run", "e1=benign", "e3=Malicious", "d1=benign", "e2=undecided"}), 0) << err.text;
  EXPECT_EQ(out.text, "a/2: 1 decision to send\n  e3 malicious\na1: 1 decision to send\n  e1 benign\n");
  EXPECT_THAT(err.text, HasSubstr("dry run: nothing was sent\n"));
  // The JSON has the same shape as after a real run, so only the note on standard error tells the
  // two apart.
  EXPECT_EQ(Run({"decide", "-dry-run", "e1=benign", "-o", "json"}), 0);
  EXPECT_EQ(nlohmann::json::parse(out.text),
            nlohmann::json::parse(R"([{"assetId":"a1","decisions":[{"id":"e1","decision":"benign"}]}])"));
  // A dry run makes the same checks: one unknown ID gives status 2 and no report, even though e1
  // is fine.
  EXPECT_EQ(Run({"decide", "-dry-run", "e1=benign", "gone=benign"}), 2);
  EXPECT_EQ(out.text, "");
  EXPECT_THAT(Posts(), IsEmpty());
}

TEST_F(Commands, DecideNamesTheFirstTwentyWrongLines) {
  ServeEvents();
  std::vector<std::string> args{"decide", "e1=maybe"};
  // With e1=maybe in front, x1 is argument 2 and in general x(n) is argument n + 1. The twentieth
  // complaint is thus about x19, x20 is the first one left out, and 31 - 20 = 11 remain.
  for (int i = 1; i <= 30; ++i) args.push_back(fmt::format("x{}=benign", i));
  EXPECT_EQ(Run(args), 2);
  EXPECT_THAT(err.text, AllOf(HasSubstr("argument 1: unknown decision \"maybe\""),
                              HasSubstr("argument 20: no tuning suggestion has the ID \"x19\""),
                              Not(HasSubstr("\"x20\"")), HasSubstr("\n... and 11 more\nnothing was sent\n")));
  EXPECT_THAT(Posts(), IsEmpty());
}

// A connection whose POSTs for one asset fail.
class RefusingConn final : public ops_test::HttpConn {
 public:
  using HttpConn::HttpConn;
  // A request with an empty body passes through, so the suggestions of a1 can still be fetched and
  // checked. Only a request that carries a body and has "a1" in its path is refused, and it never
  // reaches the service.
  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override {
    if (!body.empty() && uri.find("a1") != std::string_view::npos) return errors::Fail(errors::New("refused"));
    return HttpConn::SendRequest(uri, body);
  }
};

TEST_F(Commands, DecideGoesOnWhenOneAssetFails) {
  ServeEvents();
  // The connection is replaced after the answers are set and talks to the same service, so what
  // does get through is still recorded there.
  state.TuningCon = std::make_unique<RefusingConn>(service.Port());
  // e1 and e2 both belong to a1 and share one request, so the refusal costs both but is reported
  // once. The decision for a/2 is sent and reported all the same, and the status is 1.
  EXPECT_EQ(Run({"decide", "e1=benign", "e3=dismiss", "e2=malicious"}), 1);
  EXPECT_THAT(Posts(), ElementsAre(R"(/api/v2/assets/a%2F2/tuning [{"id":"e3","decision":"dismiss"}])"));
  EXPECT_EQ(out.text, "a/2: 1 decision sent\n  e3 dismiss\n");
  EXPECT_EQ(err.text, "decisions of asset a1 were not sent: failed to set the tuning decision: refused\n");
}

// A report that cannot be written stops the fetch: the assets after the one
// whose records could not be written are not asked.
TEST_F(Commands, AFailedWriteFailsTheCommandAndAsksNoMore) {
  ServeEvents();
  // Only the report stream is broken. err is a recorder of its own and still takes the message.
  out.broken = true;
  EXPECT_EQ(Run({"events"}), 1);
  EXPECT_EQ(err.text, "cannot write the report: write: broken pipe\n");
  EXPECT_THAT(service.Targets(), Not(testing::Contains(HasSubstr("a%2F2"))));
}

// The documents are written record by record, laid out byte for byte as the
// whole document is: two blanks of indent, nested lists open, "[]" alone.
TEST_F(Commands, JsonDocumentsAreLaidOutAsWholeDocuments) {
  ServeEvents();
  // The status holds a letter outside ASCII and a control character, the two cases in which
  // escaping done by the writer could differ from that of the library.
  service.Answer("/api/v2/assets/a1/statistics", {200, R"({"statistics":{"status":"x\u00e9\u0001","totalRequests":7}})"});
  service.Answer("/api/v2/assets/a%2F2/statistics", {200, R"({"statistics":{}})"});
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"events", "-o", "json"}, {"stats", "-o", "json"}, {"events", "-decided", "-o", "json"}}) {
    Run(args);
    // The ordered variant keeps the keys as they were read. The plain json type would sort them,
    // and dump(2) would then differ from the output even where the layout is right.
    const auto whole = nlohmann::ordered_json::parse(out.text);
    EXPECT_EQ(out.text, whole.dump(2) + "\n") << args[0];
  }
  service.Answer("/api/v2/assets/a1/tuning/review", {200, R"({"tuningEvents":[]})"});
  service.Answer("/api/v2/assets/a%2F2/tuning/review", {200, R"({"tuningEvents":[]})"});
  // Both assets answer with an empty list, so no record is ever written. The array must still be
  // opened and closed, with no line break between the brackets.
  Run({"events", "-decided", "-o", "json"});
  EXPECT_EQ(out.text, "[]\n");
}

}  // namespace
