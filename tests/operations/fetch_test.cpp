// Triggering, statistics and tuning-event fetches against a live stand-in
// service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "harness.h"
#include "operations/operations.h"

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ops_test::OpsTest;
using ops_test::Reply;

// Success or the error of an operation, without its list.
template <typename T>
errors::Status Outcome(const errors::Result<T>& r) {
  // Dropping the records gives operations with different result types one common type, so a single
  // table of cases can run them all.
  if (!r) return errors::Fail(r.error());
  return {};
}

// SendDecisions is given this event where a test needs a decision to post, so the decision is
// filled in along with the names.
model::TuneEvent Decided(std::string id, std::string asset) {
  model::TuneEvent e;
  e.ID = std::move(id);
  e.AssetId = std::move(asset);
  e.Decision = "benign";
  return e;
}

constexpr const char* kTrigger = "POST /api/v2/process-table";

// The three fetches run at 0, 299 and 300 seconds after the first trigger. The second skips the
// trigger and the third repeats it, so the limit is inclusive, and the three kinds of fetch share
// one timer.
TEST_F(OpsTest, TriggersAtMostOnceEvery300Seconds) {
  Assets({"a1", "a2"});
  // One readable asset is enough for GetStatistics to succeed, so a1 gets a valid answer.
  service.Answer("/api/v2/assets/a1/statistics", {200, R"({"statistics":{"totalRequests":5}})"});

  ASSERT_TRUE(operations::GetStatistics(state));
  now += 299s;
  ASSERT_TRUE(operations::GetTuningEvents(state));
  now += 1s;  // exactly 300 s after the trigger
  ASSERT_TRUE(operations::GetTuningEventsDecided(state));

  // The order matters: a trigger comes before any asset is asked, and the assets follow in their
  // configured order.
  EXPECT_THAT(service.Targets(),
              ElementsAre(kTrigger, "GET /api/v2/assets/a1/statistics", "GET /api/v2/assets/a2/statistics",
                          "GET /api/v2/assets/a1/tuning", "GET /api/v2/assets/a2/tuning", kTrigger,
                          "GET /api/v2/assets/a1/tuning/review", "GET /api/v2/assets/a2/tuning/review"));
  const auto reqs = service.Requests();
  EXPECT_EQ(reqs[0].body, R"([{"mgmtId":"a1","intelligenceId":""},{"mgmtId":"a2","intelligenceId":""}])");
  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains(R"(INFO: Got body: [{\"mgmtId\":\"a1\",\"intelligenceId\":\"\"},)"
                              R"({\"mgmtId\":\"a2\",\"intelligenceId\":\"\"}])"));
  EXPECT_THAT(lines, Contains("INFO: do not trigger processing, time from last trigger: 4m59s"));
  EXPECT_THAT(lines, Contains("INFO: Successfully triggered processing"));
  // The stored time moves to the second trigger, so the next 300 seconds count from there.
  EXPECT_EQ(state.LastTuningTrigger, now);
}

// With no assets the body is the JSON null, not an empty list, and the trigger is still sent. Such
// a fetch succeeds with no records; it doesn't count as one in which every asset failed.
TEST_F(OpsTest, WithoutAssetsTheTriggerBodyIsNullAndFetchesAreEmpty) {
  auto stats = operations::GetStatistics(state);
  ASSERT_TRUE(stats);
  EXPECT_TRUE(stats->records.empty());
  // Moving on by the full interval lets the second fetch trigger again, which is why two requests
  // are expected.
  now += 300s;
  auto events = operations::GetTuningEvents(state);
  ASSERT_TRUE(events);
  EXPECT_TRUE(events->records.empty());
  const auto reqs = service.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].body, "null");
  EXPECT_EQ(reqs[1].body, "null");
}

// The clock stands still throughout this test, so the repeated triggers come from the failure and
// not from elapsed time.
TEST_F(OpsTest, FailedTriggerEndsTheFetchAndIsRetriedNextTime) {
  Assets({"a1"});
  service.Answer("/api/v2/process-table", {500, "busy"});

  auto stats = operations::GetStatistics(state);
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().Plain(),
            "failed to get statistics: Failed to call logs process table: "
            "request /api/v2/process-table return non ok response code: 500, body: busy");
  auto events = operations::GetTuningEvents(state);
  ASSERT_FALSE(events);
  EXPECT_THAT(events.error().Plain(), testing::StartsWith("failed to get tuninf events: Failed to call logs"));
  // A failed trigger leaves the time unset. Were it stored, the next fetch would skip the trigger
  // for 300 seconds and ask for data that was never processed.
  EXPECT_FALSE(state.LastTuningTrigger);
  EXPECT_THAT(service.Targets(), ElementsAre(kTrigger, kTrigger));  // no asset was asked

  // Once the trigger succeeds, the same fetch goes on to the asset and the time is recorded.
  service.Answer("/api/v2/process-table", {200, ""});
  ASSERT_TRUE(operations::GetTuningEvents(state));
  EXPECT_THAT(service.Targets(), ElementsAre(kTrigger, kTrigger, kTrigger, "GET /api/v2/assets/a1/tuning"));
  EXPECT_EQ(state.LastTuningTrigger, now);
}

TEST_F(OpsTest, StatisticsCutTheWrapperAndSkipFailingAssets) {
  // {"statistics": is 14 bytes, the closing brace the 1 byte after.
  Assets({"a1", "down", "short", "fifteen", "wrong", "a/b c"});
  service.Answer("/api/v2/assets/a1/statistics",
                 {200, R"({"statistics":{"status":"Running","totalRequests":952,"startupTime":1731513506,)"
                       R"("uniqueUrls":87,"unknown":[1]}})"});
  service.Answer("/api/v2/assets/down/statistics", {404, "no such asset"});
  // This body is exactly the 14 wrapper bytes, with no closing brace, and counts as unreadable.
  service.Answer("/api/v2/assets/short/statistics", {200, "{\"statistics\":"});
  // At 15 bytes the wrapper is complete with nothing inside, which is accepted as a record of
  // zeros.
  service.Answer("/api/v2/assets/fifteen/statistics", {200, "{\"statistics\":}"});
  service.Answer("/api/v2/assets/wrong/statistics", {200, R"({"statistics":{"totalRequests":"many"}})"});
  service.Answer("/api/v2/assets/a%2Fb%20c/statistics", {200, R"({"statistics":{"highRequests":3}})"});

  auto stats = operations::GetStatistics(state);
  // The progress line is all that is printed: the assets that fail are reported in the log, not on
  // the terminal.
  EXPECT_EQ(terminal.out, "Getting statistics...\n");
  // Shown before the requests, which may keep the operator waiting.
  ASSERT_GE(terminal.events.size(), 2u);
  EXPECT_EQ(terminal.events[1].second, RecordingOutput::kFlush);
  ASSERT_TRUE(stats) << stats.error().Plain();

  ASSERT_EQ(stats->records.size(), 3u);
  const auto& a1 = stats->records[0];
  EXPECT_EQ(a1.AssetId, "a1");
  EXPECT_EQ(a1.Status, "Running");
  EXPECT_EQ(a1.TotalRequests, 952);
  EXPECT_EQ(a1.UniqueURLs, 87);
  // The number in the answer is read as seconds since the Unix epoch. The member named unknown,
  // with its list, is ignored and doesn't spoil the record.
  EXPECT_EQ(a1.StartupTime, std::chrono::sys_seconds(1731513506s));
  const auto& fifteen = stats->records[1];
  EXPECT_EQ(fifteen.AssetId, "fifteen");
  EXPECT_EQ(fifteen.TotalRequests, 0);
  // A start time that is absent stays at the epoch, so that value stands for "not given".
  EXPECT_EQ(fifteen.StartupTime, std::chrono::sys_seconds{});
  EXPECT_EQ(stats->records[2].AssetId, "a/b c");
  EXPECT_EQ(stats->records[2].HighRequests, 3);

  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains("INFO: Getting statistics for asset: a/b c"));
  EXPECT_THAT(lines, Contains(HasSubstr("WARNING: Cannot get statistics for asset: down, err: "
                                        "request /api/v2/assets/down/statistics return non ok response code: 404")));
  // The two warnings belong to short and wrong; the 404 has its own message above.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING: Error while Unmarshaling statistics answer"), 2);
  EXPECT_EQ(lines.back(), "INFO: Successfully got statistics");

  // The fetch of chosen assets names the assets that failed, in order.
  auto chosen = operations::FetchStatistics(state, {"wrong", "a1", "down"});
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->records.size(), 1u);
  EXPECT_EQ(chosen->records[0].AssetId, "a1");
  ASSERT_EQ(chosen->failures.size(), 2u);
  EXPECT_EQ(chosen->failures[0].assetId, "wrong");
  EXPECT_THAT(chosen->failures[0].error.Plain(), HasSubstr("Error while Unmarshaling statistics answer"));
  EXPECT_EQ(chosen->failures[1].assetId, "down");
  EXPECT_THAT(chosen->failures[1].error.Plain(), HasSubstr("response code: 404"));
}

// The six assets cover the kinds of answer: events, an error status, a plain text notice, an empty
// list, a list of the wrong type, and an event that brings its own display number.
TEST_F(OpsTest, TuningEventsNumberedPerAssetAndFailuresOnlyLogged) {
  Assets({"a/b", "gone", "none", "empty", "garbage", "a2"});
  service.Answer("/api/v2/assets/a%2Fb/tuning",
                 {200, R"({"tuningEvents":[{"id":"e1","eventTitle":"/login","decision":"undecided",)"
                       R"("eventType":"url","severity":"High","metrics":[{"metric":"urls","count":4}],)"
                       R"("attackTypes":["SQL Injection"]},{"id":"e2","eventType":"source"}]})"});
  service.Answer("/api/v2/assets/gone/tuning", {500, "oops"});
  // This body isn't JSON, yet it is recognised as "no suggestions" and doesn't become a decoding
  // failure.
  service.Answer("/api/v2/assets/none/tuning", {200, "Tuning events not found"});
  service.Answer("/api/v2/assets/empty/tuning", {200, R"({"tuningEvents":[]})"});
  service.Answer("/api/v2/assets/garbage/tuning", {200, R"({"tuningEvents":5})"});
  // The displayid of 9 must not be taken over: the number is given by position within the asset,
  // so e3 gets 1.
  service.Answer("/api/v2/assets/a2/tuning", {200, R"({"tuningEvents":[{"id":"e3","displayid":9}]})"});

  auto events = operations::GetTuningEvents(state);
  ASSERT_TRUE(events) << events.error().Plain();
  ASSERT_EQ(events->records.size(), 3u);
  EXPECT_EQ(events->records[0].ID, "e1");
  EXPECT_EQ(events->records[0].DisplayID, 1);
  EXPECT_EQ(events->records[0].AssetId, "a/b");
  EXPECT_EQ(events->records[0].Severity, "High");
  ASSERT_EQ(events->records[0].Metrics.size(), 1u);
  EXPECT_EQ(events->records[0].Metrics[0].Count, 4);
  EXPECT_EQ(events->records[1].ID, "e2");
  EXPECT_EQ(events->records[1].DisplayID, 2);
  EXPECT_EQ(events->records[2].ID, "e3");
  EXPECT_EQ(events->records[2].DisplayID, 1);  // starts again for every asset
  EXPECT_EQ(events->records[2].AssetId, "a2");

  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains("INFO: Getting tuning events for asset: a/b"));
  EXPECT_THAT(lines, Contains(HasSubstr("WARNING: Cannot get tuning events for asset: gone, err: request "
                                        "/api/v2/assets/gone/tuning return non ok response code: 500")));
  EXPECT_THAT(lines, Contains("WARNING: Tuning event response for asset: none is: Tuning events not found"));
  EXPECT_THAT(lines, Contains("INFO: Tuning event response for asset: empty is empty"));
  // Just the garbage asset counts as undecodable. A count of 2 would mean that the plain text
  // notice had been sent through the decoder as well.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING: Error while Unmarshaling tuning answer"), 1);
  EXPECT_EQ(lines.back(), "INFO: Successfully got tuning events");

  // Only the asset that could not be asked or read is a failure; none and
  // empty simply have no suggestions.
  auto fetched = operations::FetchTuningEvents(state, state.tuningConfig.AssetsIds, "");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->records.size(), 3u);
  ASSERT_EQ(fetched->failures.size(), 2u);
  EXPECT_EQ(fetched->failures[0].assetId, "gone");
  EXPECT_EQ(fetched->failures[1].assetId, "garbage");
}

// Logs were once fetched for e%FF1 and the decision posted for e\ufffd1, a
// different event, so the decision was lost: such an event is not offered.
TEST_F(OpsTest, EventWithAnIdThatIsNotUtf8IsLeftOutWithAWarning) {
  Assets({"a1"});
  // The literal is split after \xff because a hex escape takes in every hex digit that follows, so
  // the 1 would become part of it.
  service.Answer("/api/v2/assets/a1/tuning",
                 {200, "{\"tuningEvents\":[{\"id\":\"e\xff" "1\",\"eventType\":\"url\"},"
                       "{\"id\":\"e2\",\"eventTitle\":\"/a\xff\"},{\"id\":\"\xc3\xa9\xe2\x80\xa8\"}]}"});

  auto fetched = operations::GetTuningEvents(state);
  ASSERT_TRUE(fetched) << fetched.error().Plain();
  auto* events = &fetched->records;
  // Three events arrive and two remain. The bad one is dropped before numbering, so e2 gets 1 and
  // no gap shows.
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ((*events)[0].ID, "e2");  // other fields may hold any bytes: they are only shown
  EXPECT_EQ((*events)[0].EventTitle, "/a\xff");
  EXPECT_EQ((*events)[0].DisplayID, 1);
  // This ID is outside ASCII but valid UTF-8, so it is kept byte for byte.
  EXPECT_EQ((*events)[1].ID, "\xc3\xa9\xe2\x80\xa8");
  EXPECT_EQ((*events)[1].DisplayID, 2);
  EXPECT_THAT(LogLines(), Contains("WARNING: Leaving out tuning event \"e\\xff1\" of asset: a1: its ID is not "
                                   "valid UTF-8, so no decision could be sent for it"));

  for (auto& e : *events) e.Decision = "benign";
  // The trigger and the fetch are forgotten, so the request list holds just the posted decisions.
  service.Forget();
  ASSERT_TRUE(operations::SendDecisions(state, *events));
  const auto reqs = service.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Both IDs reach the service as the same text they came in. The line separator U+2028 is written
  // as a JSON escape, while the accented letter stays as raw UTF-8, and a decoder reads both
  // alike.
  EXPECT_EQ(reqs[0].body, "[{\"id\":\"e2\",\"decision\":\"benign\"},{\"id\":\"\xc3\xa9\\u2028\",\"decision\":\"benign\"}]");
}

// What a fetch over every asset came to: its error, or the assets that failed.
struct FetchSummary {
  // When outcome holds an error, failed stays empty, because a failed fetch returns no list to
  // take the names from.
  errors::Status outcome;
  std::vector<std::string> failed;
};

// Statistics and tuning events come back as different record types; reducing both to one summary
// lets a single loop check them.
template <typename Record>
FetchSummary Summarize(const errors::Result<operations::AssetsFetch<Record>>& got) {
  FetchSummary s{Outcome(got), {}};
  if (got) {
    for (const auto& f : got->failures) s.failed.push_back(f.assetId);
  }
  return s;
}

// A fetch in which every asset failed is a failed fetch, never a fetch of no
// data; when only some failed, the others come back with the failures named.
TEST_F(OpsTest, EveryAssetFailingFailsTheFetch) {
  // This holds what differs between the three fetches: the call, the end of the asset's path and
  // the log line that marks success.
  struct Side {
    std::function<FetchSummary(model::State&)> run;
    std::string suffix, success;
  };
  const Side statistics{[](model::State& s) { return Summarize(operations::GetStatistics(s)); }, "/statistics",
                        "INFO: Successfully got statistics"};
  const Side tuning{[](model::State& s) { return Summarize(operations::GetTuningEvents(s)); }, "/tuning",
                    "INFO: Successfully got tuning events"};
  const Side decided{[](model::State& s) { return Summarize(operations::GetTuningEventsDecided(s)); },
                     "/tuning/review", "INFO: Successfully got tuning events"};
  struct Case {
    const char* name;
    const Side* side;
    std::vector<Reply> replies;  // for the assets a1, a2 in turn
    std::string error;           // the fetch's plain error, or "" for success
    std::vector<std::string> failed;
  };
  // The error of a failed fetch quotes the first asset's reason alone: in "statistics all down"
  // that is a1's 503, and a2's 500 doesn't appear. One asset that could be read, even with nothing
  // to offer, turns the result into a success with the others listed as failed.
  const Case cases[] = {
      {"statistics all down", &statistics, {{503, "down"}, {500, "oops"}},
       "failed to get statistics, 2 of 2 assets could not be read, first asset a1: "
       "request /api/v2/assets/a1/statistics return non ok response code: 503, body: down",
       {}},
      {"statistics all unreadable", &statistics, {{200, R"({"statistics":{"totalRequests":"x"}})"}, {200, "{"}},
       "failed to get statistics, 2 of 2 assets could not be read, first asset a1: Error while Unmarshaling "
       "statistics answer: line 1: \"totalRequests\": cannot decode a scalar into an integer",
       {}},
      {"statistics one down", &statistics, {{200, R"({"statistics":{"totalRequests":1}})"}, {503, "down"}}, "",
       {"a2"}},
      {"events all down", &tuning, {{500, "a"}, {200, R"({"tuningEvents":5})"}},
       "failed to get tuninf events, 2 of 2 assets could not be read, first asset a1: "
       "request /api/v2/assets/a1/tuning return non ok response code: 500, body: a",
       {}},
      // An asset without suggestions has not failed.
      {"events none and down", &tuning, {{200, "Tuning events not found"}, {500, "a"}}, "", {"a2"}},
      {"decided all down", &decided, {{503, "x"}, {503, "y"}},
       "failed to get tuninf events, 2 of 2 assets could not be read, first asset a1: "
       "request /api/v2/assets/a1/tuning/review return non ok response code: 503, body: x",
       {}},
      {"decided fine", &decided, {{200, R"({"tuningEvents":[{"id":"e1"}]})"}, {200, R"({"tuningEvents":[]})"}}, "",
       {}},
  };
  Assets({"a1", "a2"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reply 0 goes to a1 and reply 1 to a2. Each case sets both, so no answer from an earlier case
    // with the same path carries over.
    for (size_t i = 0; i < c.replies.size(); ++i) {
      service.Answer("/api/v2/assets/a" + std::to_string(i + 1) + c.side->suffix, c.replies[i]);
    }
    // The log grows over all the cases, so only the lines added by this run are checked. Otherwise
    // an earlier success line would satisfy, or break, a later case.
    const size_t before = LogLines().size();
    const FetchSummary got = c.side->run(state);
    const auto lines = LogLines();
    const std::vector<std::string> added(lines.begin() + static_cast<long>(before), lines.end());
    // Every asset is asked whatever the others answered.
    EXPECT_THAT(added, Contains(HasSubstr("for asset: a2")));
    if (c.error.empty()) {
      ASSERT_TRUE(got.outcome) << got.outcome.error().Plain();
      EXPECT_EQ(got.failed, c.failed);
      EXPECT_THAT(added, Contains(c.side->success));
    } else {
      ASSERT_FALSE(got.outcome);
      EXPECT_EQ(got.outcome.error().Plain(), c.error);
      // A fetch that fails must not log success as well, or the log would contradict the error
      // returned.
      EXPECT_THAT(added, Not(Contains(c.side->success)));
    }
  }
}

// The note the screens print after a partial fetch counts the assets that
// fetch could not read against all the configured ones.
TEST_F(OpsTest, PartialFetchNotesTheUnreadShare) {
  Assets({"a1", "a2", "a3"});
  service.Answer("/api/v2/assets/a1/statistics", {200, R"({"statistics":{"totalRequests":1}})"});
  service.Answer("/api/v2/assets/a2/statistics", {503, "down"});
  service.Answer("/api/v2/assets/a3/statistics", {200, R"({"statistics":{"totalRequests":2}})"});
  const auto got = operations::GetStatistics(state);
  ASSERT_TRUE(got) << got.error().Plain();
  // The fetch supplies the 1 unread asset and the configuration supplies the 3, so the share
  // covers assets that were read too.
  EXPECT_EQ(operations::UnreadAssetsNote(got->failures.size(), state.tuningConfig.AssetsIds.size()),
            "1 of 3 assets could not be read (see the log)");
}

// Each operation must initialise the connection itself when it isn't connected, and put its own
// context in front of a failure to do so.
TEST_F(OpsTest, ConnectsLazilyAndWrapsInitFailures) {
  struct Case {
    const char* name;
    std::function<errors::Status(model::State&)> run;
    const char* context;
  };
  const Case cases[] = {
      {"statistics", [](model::State& s) { return Outcome(operations::GetStatistics(s)); },
       "failed to get statistics: "},
      {"events", [](model::State& s) { return Outcome(operations::GetTuningEvents(s)); },
       "failed to get tuninf events: "},
      {"decided", [](model::State& s) { return Outcome(operations::GetTuningEventsDecided(s)); },
       "failed to get tuninf events: "},
      {"decisions", [](model::State& s) { return operations::SendDecisions(s, {Decided("e1", "a1")}); },
       "failed to connect to tuning service: "},
  };
  Assets({"a1"});
  // The later runs of GetStatistics must succeed, and with a single asset an unreadable answer
  // would fail the whole fetch.
  service.Answer("/api/v2/assets/a1/statistics", {200, R"({"statistics":{}})"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The connection object is shared by the cases and ends each one connected, so its state and
    // counter are reset here.
    conn->connected = false;
    conn->inits = 0;
    conn->initError = "TUNING_HOST is not set";
    auto st = c.run(state);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Plain(), std::string(c.context) + "TUNING_HOST is not set");
    EXPECT_EQ(conn->inits, 1);
    // A failed Init stops the operation before anything is sent, even the trigger.
    EXPECT_TRUE(service.Requests().empty());

    // Once Init succeeded, the next operation only asks.
    conn->initError.reset();
    // The first of these runs initialises again, which makes 2 with the failed attempt. The second
    // finds the connection up, so the count stays at 2.
    ASSERT_TRUE(c.run(state));
    ASSERT_TRUE(c.run(state));
    EXPECT_EQ(conn->inits, 2);
    // Without this, the next case would find these requests where it expects none after its failed
    // Init.
    service.Forget();
  }
}

}  // namespace
