// Fetches over many assets, one after another and many at once, through the
// real HTTP client against a stand-in service whose answers come slowly, fail,
// cannot be read or hang: what comes back and what is logged must be the
// same either way, in the order of the assets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "harness.h"
#include "operations/operations.h"
#include "ports/aids.h"
#include "tuning/adapter.h"

namespace {

using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Le;
using ops_test::Reply;

std::string EventsAnswer(const std::string& asset, int count, const std::string& title = "/t") {
  std::string out = R"({"tuningEvents":[)";
  for (int i = 0; i < count; ++i) {
    out += fmt::format(R"({}{{"id":"{}-{}","eventTitle":"{}","eventType":"url","severity":"High",)"
                       R"("metrics":[{{"metric":"urls","count":{}}}],"attackTypes":["XSS"]}})",
                       i ? "," : "", asset, i, title, i);
  }
  return out + "]}";
}

std::string StatisticsAnswer(int total) {
  return fmt::format(R"({{"statistics":{{"status":"ready","totalRequests":{},"startupTime":1731513506}}}})", total);
}

class ProgressSeen final : public ports::Aids {
 public:
  void Progress(std::string_view, size_t done, size_t total) override {
    calls.push_back(std::to_string(done) + "/" + std::to_string(total));
  }
  void EndProgress() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

// What a fetch gave and logged, in a form two runs can be compared by.
struct Fetched {
  std::string records;
  std::vector<std::string> log;
  std::vector<std::string> progress;
};

class ConcurrentFetch : public ::testing::Test {
 protected:
  void SetUp() override { limits.answerTime = 3s; }

  std::string Api(const std::string& rest) const { return "/api/v2/assets/" + rest; }

  // Runs fetch with a fresh connection and `parallel` requests at once.
  template <typename Fetch>
  Fetched Run(size_t parallel, Fetch&& fetch) {
    model::State state;
    RecordingOutput out;
    ProgressSeen aids;
    state.Out = &out;
    state.Aids = &aids;
    state.TuningCon = tuning::NewAdapter(service.Host(), limits);
    state.tuningConfig.AssetsIds = assets;
    state.Fetching = settings;
    state.Fetching.parallel = parallel;
    if (stopping) state.Stopping = stopping;
    test_support::LogCapture log;
    Fetched got;
    got.records = fetch(state);
    for (std::string line : log.Lines()) {
      // The headers of an answer differ by connection (how many more
      // requests it may carry); the status stays.
      if (const size_t head = line.find(" {Status: "); head != std::string::npos) line.erase(head);
      got.log.push_back(std::move(line));
    }
    got.progress = aids.calls;
    return got;
  }

  template <typename Record>
  static std::string Show(const errors::Result<operations::AssetsFetch<Record>>& fetched) {
    if (!fetched) return "fetch failed: " + fetched.error().Plain();
    std::string out;
    for (const Record& r : fetched->records) out += r.String();
    for (const auto& f : fetched->failures) out += "failed " + f.assetId + ": " + f.error.Plain() + "\n";
    for (const auto& l : fetched->leftOut) out += "left out " + l.assetId + ": " + l.id + "\n";
    return out;
  }

  // Returns what the fetch of tuning events gave one asset after another.
  std::string ExpectSameAtOneAndMany(size_t many) {
    std::string events;
    for (auto fetch : {+[](model::State& s) { return Show(operations::FetchStatistics(s, s.tuningConfig.AssetsIds)); },
                       +[](model::State& s) {
                         return Show(operations::FetchTuningEvents(s, s.tuningConfig.AssetsIds, ""));
                       }}) {
      service.Forget();
      const Fetched one = Run(1, fetch);
      EXPECT_EQ(service.MostAtOnce(), 1);
      service.Forget();
      const Fetched atOnce = Run(many, fetch);
      EXPECT_GT(service.MostAtOnce(), 1) << "the assets were asked one after another";
      EXPECT_EQ(atOnce.records, one.records);
      EXPECT_EQ(atOnce.log, one.log);
      // The progress counts the assets done, up to all of them.
      EXPECT_EQ(atOnce.progress.front(), "0/" + std::to_string(assets.size()));
      EXPECT_EQ(atOnce.progress[atOnce.progress.size() - 2], fmt::format("{}/{}", assets.size(), assets.size()));
      EXPECT_EQ(atOnce.progress.back(), "end");
      events = one.records;
    }
    return events;
  }

  ops_test::Service service;
  std::vector<std::string> assets;
  tuning::HttpLimits limits;
  model::FetchSettings settings;
  std::function<bool()> stopping;
};

// Slow, failing, undecodable and mixed answers; the later assets answer
// first, so that results arrive in an order other than the assets'.
TEST_F(ConcurrentFetch, SameRecordsFailuresAndLogOneAfterAnotherAndAtOnce) {
  struct Site {
    std::string name;
    std::function<Reply(int asset)> statistics;
    std::function<Reply(int asset)> events;
  };
  auto slow = [](Reply r, int asset) {
    r.delay = std::chrono::milliseconds((12 - asset) * 15);
    return r;
  };
  const Site sites[] = {
      {"slow", [&](int a) { return slow({200, StatisticsAnswer(a)}, a); },
       [&](int a) { return slow({200, EventsAnswer("a" + std::to_string(a), a % 4)}, a); }},
      {"failing", [](int) { return Reply{503, "service unavailable"}; }, [](int) { return Reply{500, "down"}; }},
      {"undecodable", [](int) { return Reply{200, R"({"statistics":{"totalRequests":[1,}})"}; },
       [](int) { return Reply{200, R"({"tuningEvents":[{"id":)"}; }},
      {"mixed",
       [&](int a) {
         switch (a % 4) {
           case 0: return slow({200, StatisticsAnswer(a)}, a);
           case 1: return Reply{404, "asset not found"};
           case 2: return Reply{200, "short"};
           default: return slow({200, R"({"statistics":{"status":[]}})"}, a);
         }
       },
       [&](int a) {
         switch (a % 6) {
           case 0: return slow({200, EventsAnswer("a" + std::to_string(a), 3)}, a);
           case 1: return Reply{200, "Tuning events not found"};
           case 2: return Reply{200, R"({"tuningEvents":[]})"};
           case 3: return Reply{502, "bad gateway"};
           // An ID that is not UTF-8 is left out, and named.
           case 4: {
             const std::string bad = std::string("\xff") + std::to_string(a);
             return slow({200, R"({"tuningEvents":[{"id":")" + bad + R"("},{"id":"b"}]})"}, a);
           }
           default: return slow({200, R"({"tuningEvents":{"id":"x"}})"}, a);
         }
       }},
  };
  for (const Site& site : sites) {
    SCOPED_TRACE(site.name);
    assets.clear();
    for (int a = 0; a < 12; ++a) {
      assets.push_back(a == 3 ? "admin/portal" : "asset-" + std::to_string(a));
      const std::string escaped = a == 3 ? "admin%2Fportal" : assets.back();
      // Every answer takes a moment, so that requests overlap.
      for (auto [path, reply] : {std::pair{escaped + "/statistics", site.statistics(a)},
                                 std::pair{escaped + "/tuning", site.events(a)}}) {
        reply.delay = std::max(reply.delay, std::chrono::milliseconds(20));
        service.Answer(Api(path), reply);
      }
    }
    const std::string events = ExpectSameAtOneAndMany(8);
    if (site.name == "mixed") {
      EXPECT_THAT(events, HasSubstr("left out asset-4: \xff" "4\nleft out asset-10: \xff" "10\n"));
    }
  }
}

// The records of a fetch are held to a budget; the same assets are refused
// whatever the timing, also when the assets done ahead of their turn run out
// of their allowance and are asked again in their turn.
TEST_F(ConcurrentFetch, TheSameAssetsAreRefusedOneAfterAnotherAndAtOnce) {
  settings.recordBytes = 60 * 1024;
  settings.aheadBytes = 12 * 1024;
  const int sizes[] = {5, 40, 3, 10, 80, 2, 30, 1, 6, 25};
  for (int a = 0; a < 10; ++a) {
    assets.push_back("asset-" + std::to_string(a));
    Reply r{200, EventsAnswer(assets.back(), sizes[a], std::string(40, 't'))};
    r.delay = std::chrono::milliseconds((10 - a) * 10);
    service.Answer(Api(assets.back() + "/tuning"), r);
    r.body = StatisticsAnswer(sizes[a]);
    service.Answer(Api(assets.back() + "/statistics"), r);
  }
  ExpectSameAtOneAndMany(6);

  auto fetched = [&] {
    model::State state;
    RecordingOutput out;
    state.Out = &out;
    state.TuningCon = tuning::NewAdapter(service.Host(), limits);
    state.tuningConfig.AssetsIds = assets;
    state.Fetching = settings;
    return operations::FetchTuningEvents(state, assets, "");
  }();
  ASSERT_TRUE(fetched);
  ASSERT_FALSE(fetched->failures.empty());
  EXPECT_LT(fetched->failures.size(), assets.size());
  for (const auto& f : fetched->failures) {
    EXPECT_THAT(f.error.Plain(), HasSubstr("the answer is too large to hold: its records would take more than the "
                                           "60 KiB of memory that one fetch may use"));
  }
}

// Once a request passes its time limit, the assets after it fail at once
// with the same reason, those under way woken; the ones before it go on. A
// hung service costs one limit, not one per asset.
TEST_F(ConcurrentFetch, AHungServiceCostsOneLimitAndTheSameFailuresEitherWay) {
  limits.answerTime = 1s;
  for (int a = 0; a < 10; ++a) {
    assets.push_back("asset-" + std::to_string(a));
    Reply r{200, StatisticsAnswer(a)};
    r.delay = 100ms;
    r.hang = a >= 4;
    service.Answer(Api(assets.back() + "/statistics"), r);
  }
  auto fetch = [](model::State& s) { return Show(operations::FetchStatistics(s, s.tuningConfig.AssetsIds)); };
  auto statisticsAsked = [&] {
    int asked = 0;
    for (const auto& t : service.Targets()) asked += t.ends_with("/statistics") ? 1 : 0;
    return asked;
  };

  service.Forget();
  const Fetched one = Run(1, fetch);
  // Asset 4 hung; asset 5 on were never asked.
  EXPECT_EQ(statisticsAsked(), 5);
  service.Forget();
  const Fetched atOnce = Run(4, fetch);
  EXPECT_LE(statisticsAsked(), 4 + 4) << "assets were asked after one had passed its limit";
  EXPECT_EQ(atOnce.records, one.records);
  const std::string reason = "time limit passed: no complete answer within 1 s";
  for (int a = 0; a < 10; ++a) {
    const std::string failed = fmt::format("failed asset-{}: Get \"http://{}/api/v2/assets/asset-{}/statistics\": {}",
                                           a, service.Host(), a, reason);
    EXPECT_EQ(one.records.find(failed) != std::string::npos, a >= 4) << failed;
  }
}

TEST_F(ConcurrentFetch, AStoppingRunSendsNothingMoreAndFails) {
  for (int a = 0; a < 40; ++a) {
    assets.push_back("asset-" + std::to_string(a));
    Reply r{200, StatisticsAnswer(a)};
    r.delay = 50ms;
    service.Answer(Api(assets.back() + "/statistics"), r);
  }
  std::atomic<bool> stop{false};
  stopping = [&stop] { return stop.load(); };
  std::thread stopper([&] {
    while (service.Requests().size() < 6) std::this_thread::sleep_for(1ms);
    stop = true;
  });
  const Fetched got =
      Run(4, [](model::State& s) { return Show(operations::FetchStatistics(s, s.tuningConfig.AssetsIds)); });
  stopper.join();
  EXPECT_EQ(got.records, "fetch failed: failed to get statistics: the tool is stopping");
  EXPECT_LT(service.Requests().size(), 1 + assets.size() / 2);
}

// Handed on as each asset's turn comes, the records arrive in asset order,
// and a taker that fails stops the fetch.
TEST_F(ConcurrentFetch, StreamedRecordsComeInAssetOrderAndATakerCanStopThem) {
  for (int a = 0; a < 12; ++a) {
    assets.push_back("asset-" + std::to_string(a));
    Reply r{200, EventsAnswer(assets.back(), 2)};
    r.delay = std::chrono::milliseconds((12 - a) * 10);
    service.Answer(Api(assets.back() + "/tuning"), r);
  }
  std::vector<std::string> order;
  const Fetched all = Run(8, [&](model::State& s) {
    auto failures = operations::StreamTuningEvents(s, s.tuningConfig.AssetsIds, "",
                                                   [&](std::vector<model::TuneEvent>& events) {
                                                     for (const auto& e : events) order.push_back(e.ID);
                                                     return errors::Result<size_t>(0);
                                                   });
    return failures ? std::string() : failures.error().Plain();
  });
  EXPECT_EQ(all.records, "");
  std::vector<std::string> want;
  for (const auto& a : assets) want.insert(want.end(), {a + "-0", a + "-1"});
  EXPECT_EQ(order, want);

  service.Forget();
  int taken = 0;
  const Fetched stopped = Run(4, [&](model::State& s) {
    auto failures = operations::StreamTuningEvents(s, s.tuningConfig.AssetsIds, "",
                                                   [&](std::vector<model::TuneEvent>&) -> errors::Result<size_t> {
                                                     if (++taken == 2) return errors::Fail(errors::New("no room"));
                                                     return 0;
                                                   });
    return failures ? std::string() : failures.error().Plain();
  });
  EXPECT_EQ(stopped.records, "failed to get tuninf events: no room");
  EXPECT_EQ(taken, 2);
}

}  // namespace
