// The statistics and decided-events reports against a stand-in service.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "screens.h"
#include "service_fake.h"

namespace {

using menus_test::EventJson;
using menus_test::EventsAnswer;
using testing::HasSubstr;

// Only the status varies. It is pasted into the JSON unescaped, so pass text that needs no
// escaping. No recommendation is set, which is why the report is expected to end with an empty
// "Recommendation" value.
std::string StatsAnswer(const std::string& status) {
  return R"({"statistics":{"status":")" + status + R"(","totalRequests":952,"startupTime":0}})";
}

// Runs the view as the main menu does and returns what the operator reads.
std::string Choose(menus_test::World& w, const std::string& entry) {
  // The view must hand back the main menu itself, so a report never moves the operator to another
  // screen, whether it succeeds or fails. The check runs inside the callback because that is where
  // the output is captured.
  return w.Printed([&] { EXPECT_EQ(w.main->Handle(w.state, entry), w.main); });
}

// Status matching is exact, case included: "notReady" is shown as "Collecting data", while
// "NotReady" and an empty status are both shown as "Running".
TEST(StatisticsView, ReplacesTheStatusAndListsAssetsInOrder) {
  menus_test::World w({"a1", "a2", "a3", "a4"});
  w.service->answers["assets/a1/statistics"] = StatsAnswer("notReady");
  w.service->answers["assets/a2/statistics"] = StatsAnswer("NotReady");
  w.service->answers["assets/a3/statistics"] = StatsAnswer("");
  w.service->Fail("assets/a4/statistics", "down");
  const std::string out = Choose(w, "1");

  EXPECT_TRUE(out.starts_with("Getting statistics...\n\n Statistics\n==============\nAsset Id           : a1\n"
                              "Learning Status    : Collecting data\nTotal Requests     : 952\n"))
      << out;
  const std::vector<std::string> statuses = {"Collecting data", "Running", "Running"};
  size_t at = 0;
  for (size_t i = 0; i < statuses.size(); ++i) {
    // Each search starts where the previous asset was found, which is what proves the order. Once
    // one is missing, the position is npos and the later searches fail too.
    at = out.find("==============\nAsset Id           : a" + std::to_string(i + 1) + "\nLearning Status    : " +
                      statuses[i] + "\n",
                  at);
    EXPECT_NE(at, std::string::npos) << i;
  }
  // The failed asset is named nowhere in the output, not even in the closing line, which gives
  // just the count.
  EXPECT_THAT(out, testing::Not(HasSubstr("a4")));
  // The asset that failed is counted after the report.
  EXPECT_TRUE(out.ends_with("Recommendation     : \n1 of 4 assets could not be read (see the log)\n")) << out;
}

// Tuning ids are numbered per asset: the one event of shop is 1, and blog starts again at 1 and
// goes on to 2. A tuning id therefore identifies an event only together with its asset id.
TEST(DecidedView, ListsEveryDecidedEventAssetByAsset) {
  menus_test::World w({"shop", "blog"});
  w.service->answers["assets/shop/tuning/review"] = EventsAnswer({EventJson("s1", "/login", "benign")});
  w.service->answers["assets/blog/tuning/review"] =
      EventsAnswer({EventJson("b1", "/post", "dismiss"), EventJson("b2", "/x", "undecided")});
  const std::string out = Choose(w, "3");
  EXPECT_TRUE(out.starts_with("\nLearning Events Decided\n==============\nTuning Id     : 1\nAsset Id      : shop\n"
                              "Url           : /login\nDecision      : benign\n"))
      << out;
  EXPECT_THAT(out, HasSubstr("==============\nTuning Id     : 1\nAsset Id      : blog\nUrl           : /post\n"
                             "Decision      : dismiss\n"));
  // An undecided one shows no decision line.
  EXPECT_THAT(out, HasSubstr("==============\nTuning Id     : 2\nAsset Id      : blog\nUrl           : /x\n"
                             "Severity      : High\n"));
}

// One way for a report to have nothing to show. An empty details list asks for the exact output;
// otherwise printed need only be its start and each detail must occur somewhere after or within
// it.
struct ViewFailure {
  std::string name;
  std::string entry;  // "1" statistics, "3" decided events
  bool agent;
  std::function<void(menus_test::FakeService&)> setUp;  // for the assets shop and blog
  std::string printed;                // what the operator reads (start of it, for detailed errors)
  std::vector<std::string> details;  // for a detailed error: parts of its chain
};

TEST(Views, FailuresAreOneMessageOnTheMainMenu) {
  auto nothing = [](menus_test::FakeService&) {};
  // Both reports depend on this call, so one failure serves for both. The error has to end the
  // report before any asset is read.
  auto triggerFails = [](menus_test::FakeService& s) { s.Fail("/process-table", "refused"); };
  const std::vector<ViewFailure> cases = {
      {"stats without agent", "1", false, nothing, "cannot get statistics, no agent was detected\n", {}},
      {"stats trigger fails", "1", true, triggerFails,
       "Getting statistics...\ncannot get statistics, failed to get statistics:\n",
       {"\n  - Failed to call logs process table:\n", "\n  - refused:\n"}},
      // Every asset failing is a failure, not a report of no data.
      {"stats all assets fail", "1", true,
       [](menus_test::FakeService& s) {
         // The two causes differ, so the expected "down" shows that the message carries the error
         // of shop, the first asset, rather than that of blog.
         s.Fail("assets/shop/statistics", "down");
         s.Fail("assets/blog/statistics", "gone");
       },
       "Getting statistics...\ncannot get statistics, failed to get statistics, 2 of 2 assets could not be read, "
       "first asset shop:\n",
       {"\n  - down:\n"}},
      {"decided without agent", "3", false, nothing, "cannot get tuning, no agent was detected\n", {}},
      {"decided trigger fails", "3", true, triggerFails, "cannot get tuning, failed to get tuninf events:\n",
       {"\n  - refused:\n"}},
      {"decided all assets fail", "3", true,
       [](menus_test::FakeService& s) {
         s.Fail("assets/shop/tuning/review", "down");
         // An answer that arrives but cannot be decoded counts as a failed asset just like a
         // failed call, giving 2 of 2.
         s.answers["assets/blog/tuning/review"] = "{";
       },
       "cannot get tuning, failed to get tuninf events, 2 of 2 assets could not be read, first asset shop:\n",
       {"\n  - down:\n"}},
      {"nothing decided", "3", true, nothing, "there are no tuning events decided\n", {}},
      {"nothing decided, one asset failed", "3", true,
       [](menus_test::FakeService& s) { s.Fail("assets/blog/tuning/review", "down"); },
       "there are no tuning events decided\n1 of 2 assets could not be read (see the log)\n", {}},
  };
  for (const ViewFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case keeps failures set by one case out of the next.
    menus_test::World w({"shop", "blog"});
    w.state.AgentIsRunning = c.agent;
    // Empty lists are the default, so a case that sets nothing gets "nothing decided". They must
    // be in place before setUp runs, since a case may replace an answer, as the one with "{" does.
    w.service->answers["assets/shop/tuning/review"] = R"({"tuningEvents":[]})";
    w.service->answers["assets/blog/tuning/review"] = R"({"tuningEvents":[]})";
    c.setUp(*w.service);
    const std::string out = Choose(w, c.entry);
    // Comparing the whole text also proves that nothing else was printed, such as a count of
    // failed assets when none failed.
    if (c.details.empty()) {
      EXPECT_EQ(out, c.printed);
      continue;
    }
    EXPECT_TRUE(out.starts_with(c.printed)) << out;
    // The detailed form names every error of the chain down to the cause.
    for (const std::string& part : c.details) EXPECT_THAT(out, HasSubstr(part));
  }
}

}  // namespace
