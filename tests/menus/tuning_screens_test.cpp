// The tuning workflow driven answer by answer against a stand-in service: one
// set of records shared by every screen of a tuning screen, the numbering of
// the selection screens, where each answer leads and what the operator reads.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flow.h"
#include "screens.h"
#include "support/temp_folder.h"
#include "menus/decision_menu.h"
#include "menus/suggestion_list.h"
#include "menus/suggestion_screen.h"
#include "menus/tuning_screen.h"

namespace {

using menus_test::EventJson;
using menus_test::EventsAnswer;
using menus_test::Flow;
using menus_test::kShopLogs;
using model::StagePtr;
using testing::HasSubstr;
using testing::Not;

template <typename T>
std::shared_ptr<T> as(const StagePtr& stage) {
  return std::dynamic_pointer_cast<T>(stage);
}

// The text forms of the stand-in's events, written out by hand.
const std::string kS1Text =
    "Tuning Id     : 1\nAsset Id      : shop\nUrl           : /login\nSeverity      : High\n"
    "Metrics       :\n- Unique Urls: 4\nAttack Types  :\n- SQL Injection\n";
const std::string kS2Text =
    "Tuning Id     : 2\nAsset Id      : shop\nSource        : 10.0.0.7\nSeverity      : High\n"
    "Metrics       :\n- Unique Urls: 4\nAttack Types  :\n- SQL Injection\n";
const std::string kB1Text =
    "Tuning Id     : 1\nAsset Id      : blog\nUrl           : /post\nSeverity      : High\n"
    "Metrics       :\n- Unique Urls: 4\nAttack Types  :\n- SQL Injection\n";
const std::string kB1BenignText =
    "Tuning Id     : 1\nAsset Id      : blog\nUrl           : /post\nDecision      : benign\nSeverity      : High\n"
    "Metrics       :\n- Unique Urls: 4\nAttack Types  :\n- SQL Injection\n";
const std::string kListEntries = "\n1. Choose tuning suggestion to handle\nS. Save\nB. Back\n\n";

TEST(TuningScreen, ShowsTheCountOfAllAssetsAndKeepsOneAllAssetsList) {
  Flow f;
  StagePtr tuning = f.Enter();
  ASSERT_NE(tuning, nullptr);
  EXPECT_EQ(f.Show(tuning), "\n1. Show tuning suggestions (3) for all assets\n2. Choose asset to view\nb. Back\n\n");
  EXPECT_EQ(tuning->InputMsg(), "[tarn-gate/tuning] Choose option:");

  auto all = as<menus::SuggestionList>(f.Answer(tuning, "1"));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(f.Answer(tuning, "1"), all);
  EXPECT_EQ(&all->Session(), &as<menus::TuningScreen>(tuning)->Session());
  EXPECT_EQ(all->InputMsg(), "[tarn-gate/tuning/All Assets] Choose option [Save]:");
  EXPECT_EQ(f.Answer(all, "B"), tuning);

  // Back asks first; y leaves for the very main menu, n stays.
  StagePtr warning = f.Answer(tuning, "back");
  EXPECT_EQ(warning->InputMsg(), menus_test::kUnsavedQuestion);
  EXPECT_EQ(f.Answer(warning, "n"), tuning);
  EXPECT_EQ(f.Answer(warning, "y"), f.main);
}

TEST(TuningScreen, AssetSelectionOffersEachAssetOnceAndGoesBackToTheMainMenu) {
  Flow f;
  StagePtr tuning = f.Enter();
  StagePtr assets = f.Answer(tuning, "2");
  EXPECT_EQ(f.Show(assets), "\n1. shop\n2. blog\nB. Back\n\n");
  EXPECT_EQ(assets->InputMsg(), "[tarn-gate/tuning/asset] Choose option:");
  EXPECT_EQ(f.Answer(assets, "B"), f.main);

  // "/" asks; y goes to the main menu, n where Back goes.
  StagePtr warning = f.Answer(assets, "/");
  EXPECT_EQ(f.Answer(warning, "n"), f.main);
  EXPECT_EQ(f.Answer(warning, "y"), f.main);
}

TEST(TuningScreen, AssetsAreTakenInOrderOfFirstAppearance) {
  auto event = [](std::string asset) {
    model::TuneEvent e;
    e.AssetId = std::move(asset);
    return e;
  };
  auto assets = [](std::vector<model::TuneEvent> events) {
    return menus::TuningSession(std::move(events), {}).Assets();
  };
  EXPECT_EQ(assets({event("b"), event("a"), event("b"), event("c"), event("a")}),
            (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(assets({}).empty());
}

TEST(SuggestionList, ForOneAssetNumbersItsEventsAsItsReportDoes) {
  Flow f;
  auto tuning = f.Enter();
  auto blog = as<menus::SuggestionList>(f.Walk(tuning, {"2", "2"}));
  ASSERT_NE(blog, nullptr);
  EXPECT_EQ(blog->chosenAsset, "blog");
  EXPECT_EQ(&blog->Session(), &tuning->Session());
  EXPECT_EQ(blog->InputMsg(), "[tarn-gate/tuning/blog] Choose option [Save]:");
  EXPECT_EQ(f.Show(blog), "\nTuning Suggestions: blog\n==============\n" + kB1Text + kListEntries);

  // Only blog's suggestion is offered, under its "Tuning Id" (its place in
  // the whole list is 3).
  StagePtr select = f.Answer(blog, "1");
  EXPECT_EQ(select->InputMsg(), "[tarn-gate/tuning] Choose Tuning ID:");
  EXPECT_EQ(f.Show(select), "\n1. Url           /post - High\nB. Back\n\n");
  EXPECT_EQ(f.Answer(select, "B"), tuning);

  // Numbers past the list, and shop's suggestions, are invalid answers here.
  const size_t asked = f.service->sent.size();
  for (const char* other : {"2", "3", "0", "Url           /login - High"}) {
    StagePtr again = f.Answer(select, other);
    EXPECT_EQ(f.printed, "This option is Invalid!\n") << other;
    EXPECT_EQ(f.Show(again), "\n1. Url           /post - High\nB. Back\n\n");
  }
  EXPECT_EQ(f.service->sent.size(), asked);

  auto screen = as<menus::SuggestionScreen>(f.Answer(select, "1"));
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(&*screen->chosenTuning, &tuning->Session().records[2]);
  EXPECT_EQ(screen->chosenAsset, "blog");
  EXPECT_EQ(screen->InputMsg(), "[tarn-gate/tuning/blog] Choose option [Save]:");
  EXPECT_EQ(f.service->sent.back().first, menus_test::kBlogLogs);

  // The all-assets list still numbers every suggestion by its place.
  StagePtr allSelect = f.Walk(tuning, {"1", "1"});
  EXPECT_EQ(f.Show(allSelect), "\n1. Url           /login - High\n2. Source        10.0.0.7 - High\n"
                               "3. Url           /post - High\nB. Back\n\n");
  auto third = as<menus::SuggestionScreen>(f.Answer(allSelect, "3"));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(&*third->chosenTuning, &tuning->Session().records[2]);
}

TEST(SuggestionList, AnEventIdAtThePromptSelectsAsItsNumberDoes) {
  Flow f;
  // An ID that is also a number, and an empty ID, which names nothing.
  f.service->answers["assets/shop/tuning"] = EventsAnswer({EventJson("2", "/login"), EventJson("", "/cart")});
  f.service->answers["assets/blog/tuning"] = EventsAnswer({EventJson("b1", "/post"), EventJson("b2", "/feed")});
  auto tuning = f.Enter();
  ASSERT_NE(tuning, nullptr);
  struct Case {
    std::vector<std::string> toList;  // the tuning screen's answers that lead to the list
    std::string answer;
    std::optional<size_t> record;  // the record chosen; none for an invalid answer
  };
  const std::vector<std::string> all = {"1"}, blog = {"2", "2"};
  const std::vector<Case> cases = {
      {all, "b2", 3},
      {all, "2", 1},  // the number wins over the ID
      {all, "", std::nullopt},
      {all, "B2", std::nullopt},  // IDs are matched exactly
      {blog, "b1", 2},
      {blog, "2", 3},  // blog's second, not shop's suggestion "2"
      {blog, "b2", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.toList) + " then " + c.answer);
    StagePtr select = f.Answer(f.Walk(tuning, c.toList), "1");
    auto screen = as<menus::SuggestionScreen>(f.Answer(select, c.answer));
    if (!c.record) {
      EXPECT_EQ(screen, nullptr);
      EXPECT_EQ(f.printed, "This option is Invalid!\n");
      continue;
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(&*screen->chosenTuning, &tuning->Session().records[*c.record]);
  }
}

TEST(SuggestionList, AllAssetsShowsEverySuggestion) {
  Flow f;
  StagePtr tuning = f.Enter();
  EXPECT_EQ(f.Show(f.Answer(tuning, "1")), "\nTuning Suggestions: All Assets\n==============\n" + kS1Text +
                                               "==============\n" + kS2Text + "==============\n" + kB1Text +
                                               kListEntries);
}

TEST(SharedRecords, ADecisionMadeThroughOneListIsShownAndSavedByEvery) {
  Flow f;
  auto tuning = f.Enter();
  StagePtr blog = f.Walk(tuning, {"2", "2"});
  auto screen = as<menus::SuggestionScreen>(f.Walk(blog, {"1", "1"}));
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(&*screen->chosenTuning, &tuning->Session().records[2]);

  StagePtr decide = f.Answer(screen, "3");
  EXPECT_EQ(decide->InputMsg(), "[tarn-gate/tuning/apply/b1] Choose Decision:");
  const std::string decisions = "\n1. undecided\n2. benign\n3. malicious\n4. dismiss\nB. Back\n\n";
  EXPECT_EQ(f.Show(decide), "\n" + kB1Text + decisions);
  EXPECT_EQ(f.Answer(decide, "malicious"), screen);
  EXPECT_EQ(f.Answer(decide, "2"), screen);
  EXPECT_EQ(f.Show(decide), "\n" + kB1BenignText + decisions);

  // Back up to the tuning screen: the all-assets list shows the decision.
  EXPECT_EQ(f.Walk(screen, {"B", "B"}), tuning);
  StagePtr all = f.Answer(tuning, "1");
  EXPECT_THAT(f.Show(all), HasSubstr("==============\n" + kB1BenignText));

  // An empty answer saves from the all-assets list, S from the one-asset
  // list and from the suggestion screen. The first sends the decision; then
  // nothing is pending, and the others say so and send nothing.
  EXPECT_EQ(f.Walk(all, {"", "y"}), all);
  EXPECT_EQ(f.printed, "");
  EXPECT_EQ(f.Walk(blog, {"S", "yes"}), blog);
  EXPECT_EQ(f.printed, "No decisions pending: nothing was sent.\n");
  EXPECT_EQ(f.Walk(screen, {"", "Y"}), blog);
  EXPECT_EQ(f.printed, "No decisions pending: nothing was sent.\n");
  EXPECT_EQ(f.service->Posted("assets/blog/tuning"), (std::vector<std::string>{R"([{"id":"b1","decision":"benign"}])"}));
  EXPECT_TRUE(f.service->Posted("assets/shop/tuning").empty());

  // A new entry fetches anew; the unsaved state of the old records is gone.
  auto again = f.Enter();
  ASSERT_NE(again, tuning);
  EXPECT_EQ(again->Session().records[2].Decision, "undecided");
}

TEST(SharedRecords, DecliningToApplyLeavesForTheTuningScreenWithDecisionsKept) {
  Flow f;
  auto tuning = f.Enter();
  StagePtr all = f.Answer(tuning, "1");
  StagePtr screen = f.Walk(all, {"1", "2"});
  EXPECT_EQ(f.Walk(screen, {"3", "4"}), screen);

  StagePtr ask = f.Answer(all, "");
  EXPECT_EQ(ask->InputMsg(), "Do you want to apply now? (y/n)");
  EXPECT_EQ(f.Show(ask), "");
  EXPECT_EQ(f.Answer(ask, "n"), tuning);
  // From the suggestion screen, no goes to its list instead.
  EXPECT_EQ(f.Walk(screen, {"Save", "No"}), all);
  EXPECT_EQ(tuning->Session().records[1].Decision, "dismiss");
  EXPECT_TRUE(f.service->Posted("assets/shop/tuning").empty());
  // Every Save asks with a confirmation of its own.
  EXPECT_NE(f.Answer(all, "S"), ask);
}

// A save sends the assets that hold decisions not yet saved, each whole, and
// nothing more; an asset the service refused stays pending.
TEST(Saving, SendsOnlyTheAssetsWithPendingDecisions) {
  Flow f;
  auto tuning = f.Enter();
  StagePtr all = f.Answer(tuning, "1");
  auto decide = [&](const char* number, const char* decision) {
    StagePtr screen = f.Walk(all, {"1", number});
    f.Walk(screen, {"3", decision});
  };
  auto posted = [&] {
    std::vector<std::string> out;
    for (const auto& [uri, body] : f.service->sent) {
      if (!body.empty() && uri != "/process-table") out.push_back(uri + " " + body);
    }
    f.service->sent.clear();
    return out;
  };
  using V = std::vector<std::string>;

  decide("1", "benign");
  EXPECT_EQ(tuning->Session().PendingCount(), 1u);
  posted();
  f.Walk(all, {"", "y"});
  EXPECT_EQ(posted(), V{R"(assets/shop/tuning [{"id":"s1","decision":"benign"}])"});
  EXPECT_EQ(tuning->Session().PendingCount(), 0u);

  // A second save sends nothing.
  f.Walk(all, {"", "y"});
  EXPECT_EQ(f.printed, "No decisions pending: nothing was sent.\n");
  EXPECT_EQ(posted(), V{});

  // One more decision: only its asset goes out.
  decide("3", "malicious");
  posted();
  f.Walk(all, {"", "y"});
  EXPECT_EQ(posted(), V{R"(assets/blog/tuning [{"id":"b1","decision":"malicious"}])"});

  // An asset goes out whole: its decision saved before goes again.
  decide("2", "dismiss");
  posted();
  f.Walk(all, {"", "y"});
  EXPECT_EQ(posted(), V{R"(assets/shop/tuning [{"id":"s1","decision":"benign"},{"id":"s2","decision":"dismiss"}])"});

  // Set back to what was saved, or to undecided: nothing to send.
  decide("3", "benign");
  decide("3", "malicious");
  decide("2", "undecided");
  EXPECT_EQ(tuning->Session().PendingCount(), 0u);

  // blog goes first and is taken; shop is refused and stays pending.
  decide("1", "malicious");
  decide("3", "dismiss");
  f.service->Fail("assets/shop/tuning", "busy");
  posted();
  f.Walk(all, {"", "y"});
  EXPECT_EQ(f.printed, "Can't save decisions failed to set the tuning decision: busy\n");
  EXPECT_EQ(posted(), (V{R"(assets/blog/tuning [{"id":"b1","decision":"dismiss"}])",
                         R"(assets/shop/tuning [{"id":"s1","decision":"malicious"}])"}));
  EXPECT_EQ(tuning->Session().PendingCount(), 1u);
  EXPECT_TRUE(tuning->Session().IsPending(0));
  f.service->answers.erase("assets/shop/tuning");
  f.Walk(all, {"", "y"});
  EXPECT_EQ(posted(), V{R"(assets/shop/tuning [{"id":"s1","decision":"malicious"}])"});
  EXPECT_EQ(tuning->Session().PendingCount(), 0u);
}

TEST(SuggestionScreen, ViewConfirmationCountsTheHeaderAndNoExports) {
  Flow f;
  f.service->answers[kShopLogs] = "url,ip,note\n/a,1.1.1.1,<nil>\n/b,2.2.2.2,x&y\n/c,3.3.3.3,z\n";
  StagePtr screen = f.Walk(f.Enter(), {"1", "1", "1"});
  ASSERT_NE(as<menus::SuggestionScreen>(screen), nullptr);
  EXPECT_EQ(f.Show(screen),
            "\n1. View logs\n2. Export logs to 'chosenTuningLogs.csv'\n3. set a decision\nS. Save\nB. Back\n\n");

  StagePtr confirm = f.Answer(screen, "1");
  EXPECT_EQ(confirm->InputMsg(),
            "\n[tarn-gate/tuning/view-logs/s1] The number of logs rows is: 4\nDo you still want to show on screen? "
            "(y/n)");
  EXPECT_EQ(f.Answer(confirm, "y"), screen);
  EXPECT_EQ(f.printed,
            "{\n    \"ip\": \"1.1.1.1\",\n    \"url\": \"/a\"\n}\n"
            "{\n    \"ip\": \"2.2.2.2\",\n    \"note\": \"x\\u0026y\",\n    \"url\": \"/b\"\n}\n"
            "{\n    \"ip\": \"3.3.3.3\",\n    \"note\": \"z\",\n    \"url\": \"/c\"\n}\n"
            "\n===================================\n");
}

TEST(SuggestionScreen, NoToViewingExportsExactlyAsTheExportEntry) {
  Flow f;
  // An ID that cannot name a file keeps the export out of the log directory
  // while still taking the export path.
  f.service->answers["assets/shop/tuning"] = EventsAnswer({EventJson("x/1", "/login")});
  f.service->answers["assets/shop/logs?id=x%2F1"] = "a\n1\n";
  StagePtr screen = f.Walk(f.Enter(), {"1", "1", "1"});
  ASSERT_NE(as<menus::SuggestionScreen>(screen), nullptr);

  EXPECT_EQ(f.Walk(screen, {"1", "n"}), screen);
  const std::string declined = f.printed;
  EXPECT_THAT(declined, HasSubstr("/viewLogs-x/1.csv"));
  EXPECT_THAT(declined, Not(HasSubstr("\"a\"")));
  EXPECT_EQ(f.Answer(screen, "2"), screen);
  EXPECT_EQ(f.printed, declined);
}

TEST(SuggestionScreen, EmptyLogsSayZeroAndShowOnlyTheSeparator) {
  Flow f;
  f.service->answers[kShopLogs] = "";
  StagePtr screen = f.Walk(f.Enter(), {"1", "1", "1"});
  StagePtr confirm = f.Answer(screen, "1");
  EXPECT_THAT(confirm->InputMsg(), HasSubstr("The number of logs rows is: 0\n"));
  EXPECT_EQ(f.Answer(confirm, "y"), screen);
  EXPECT_EQ(f.printed, "\n===================================\n");

  // A header alone: one row, nothing but the separator either.
  f.service->answers[kShopLogs] = "a,b\n";
  screen = f.Walk(f.Answer(f.main, "2"), {"1", "1", "1"});
  confirm = f.Answer(screen, "1");
  EXPECT_THAT(confirm->InputMsg(), HasSubstr("The number of logs rows is: 1\n"));
  EXPECT_EQ(f.Answer(confirm, "y"), screen);
  EXPECT_EQ(f.printed, "\n===================================\n");
}

TEST(SuggestionScreen, LogsAreFetchedOnceWhenTheScreenIsBuilt) {
  Flow f;
  StagePtr screen = f.Walk(f.Enter(), {"1", "1", "1"});
  f.service->Fail(kShopLogs, "gone");
  f.Walk(screen, {"1", "y"});
  EXPECT_THAT(f.printed, HasSubstr("\"b\": \"1\""));
}

// The suggestion screen's logs live in a nameless temporary file for as long
// as the screen does; a temporary directory that cannot take them is named.
TEST(SuggestionScreen, LogsKeptInATemporaryFileThatGoesWithTheScreen) {
  namespace fs = std::filesystem;
  const test_support::TempFolder folder("menus-spool");
  const fs::path& tmp = folder.Path();
  test_support::TmpdirAt useTmp(tmp);
  auto openIn = [&](const fs::path& dir) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(entry.path(), ec).string().starts_with(dir.string() + "/")) ++count;
    }
    return count;
  };
  {
    std::optional<Flow> f(std::in_place);
    model::StagePtr stage = f->Walk(f->Enter(), {"1", "1", "1"});
    auto* screen = dynamic_cast<menus::SuggestionScreen*>(stage.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->chosenTuningLogs.Rows(), 2u);
    EXPECT_EQ(openIn(tmp), 1);
    EXPECT_TRUE(fs::is_empty(tmp));
    // Back to the list: the screen, and with it the file, is gone.
    stage = f->Answer(stage, "B");
    EXPECT_EQ(openIn(tmp), 0);
    f.reset();
    EXPECT_EQ(openIn(tmp), 0);
  }
  {
    Flow f;
    model::StagePtr all = f.Answer(f.Enter(), "1");
    ::setenv("TMPDIR", (tmp / "missing").c_str(), 1);
    EXPECT_EQ(f.Walk(all, {"1", "1"}), all);
    EXPECT_EQ(f.printed, "Failed to retrieve logs\ncannot keep the tuning logs in a temporary file in " +
                             (tmp / "missing").string() + ": no such file or directory\n");
  }
}

struct FailCase {
  std::string name;
  bool agent;
  std::string tuningAnswer;  // "FAIL" makes the trigger fail
  std::string printedPrefix;
};

TEST(TuningScreen, FailuresStayOnTheMainMenu) {
  const std::vector<FailCase> cases = {
      {"no agent", false, "", "cannot get tuning, no agent was detected\n"},
      {"trigger fails", true, "FAIL", "cannot get tuning, failed to get tuninf events:\n"},
      {"nothing to tune", true, R"({"tuningEvents":[]})", "there are no tuning events\n"},
      // A failure of every asset is no "nothing to tune".
      {"every asset fails", true, "DOWN",
       "cannot get tuning, failed to get tuninf events, 1 of 1 assets could not be read, first asset shop:\n"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    menus_test::World w({"shop"});
    w.state.AgentIsRunning = c.agent;
    if (c.tuningAnswer == "FAIL") {
      w.service->Fail("/process-table", "refused");
    } else if (c.tuningAnswer == "DOWN") {
      w.service->Fail("assets/shop/tuning", "refused");
    } else {
      w.service->answers["assets/shop/tuning"] = c.tuningAnswer;
    }
    StagePtr next;
    const std::string out = w.Printed([&] { next = w.main->Handle(w.state, "2"); });
    EXPECT_EQ(next, w.main);
    EXPECT_TRUE(out.starts_with(c.printedPrefix)) << out;
    if (c.tuningAnswer == "FAIL") {
      EXPECT_THAT(out, HasSubstr("\n  - refused:\n"));
    }
  }
}

TEST(SuggestionList, FailuresAreReportedAndKeepTheList) {
  Flow f;
  auto tuning = f.Enter();
  auto all = as<menus::SuggestionList>(f.Answer(tuning, "1"));
  ASSERT_NE(all, nullptr);

  f.service->Fail(kShopLogs, "no logs");
  EXPECT_EQ(f.Walk(all, {"1", "1"}), all);
  EXPECT_EQ(f.printed, "Failed to retrieve logs\n");

  tuning->Session().records[0].Decision = "benign";
  f.service->Fail("assets/shop/tuning", "busy");
  EXPECT_EQ(f.Walk(all, {"", "y"}), all);
  EXPECT_EQ(f.printed, "Can't save decisions failed to set the tuning decision: busy\n");

  for (const size_t number : {0, 4}) {
    StagePtr next;
    const std::string out = f.Printed([&] { next = all->ChooseSuggestion(f.state, number); });
    EXPECT_EQ(next, all);
    EXPECT_EQ(out, "there is no matching tuning event for this id! Please try again\n");
  }
}

}  // namespace

// Some assets answered, some failed: the operator is told how many failed,
// with what the others brought.
TEST(TuningScreen, SomeAssetsFailingAreCounted) {
  Flow f;
  f.service->Fail("assets/blog/tuning", "down");
  auto tuning = f.Enter();
  ASSERT_NE(tuning, nullptr);
  EXPECT_EQ(f.printed, "1 of 2 assets could not be read (see the log)\n");
  EXPECT_EQ(tuning->Session().records.size(), 2u);

  menus_test::World w({"shop", "blog"});
  w.service->answers["assets/shop/tuning"] = R"({"tuningEvents":[]})";
  w.service->Fail("assets/blog/tuning", "down");
  StagePtr next;
  const std::string out = w.Printed([&] { next = w.main->Handle(w.state, "2"); });
  EXPECT_EQ(next, w.main);
  EXPECT_EQ(out, "there are no tuning events\n1 of 2 assets could not be read (see the log)\n");
}
