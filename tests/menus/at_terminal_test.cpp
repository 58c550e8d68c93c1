// The screens when the operator sits at a terminal: the real terminal aids
// over a recording port that says "terminal", with a recording pager. The
// reports go through the pager, severities and decisions are coloured, and
// the tuning screens say what a save sends and sent, what a decision's state
// is and how much leaving would lose. Piped, the same screens stay as they
// are (the other tests of this folder).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "flow.h"
#include "screens.h"
#include "menus/painted_event.h"
#include "menus/suggestion_list.h"
#include "menus/suggestion_screen.h"
#include "menus/tuning_screen.h"
#include "support/recording_pager.h"
#include "term/terminal_aids.h"

namespace {

using menus_test::EventJson;
using menus_test::EventsAnswer;
using model::StagePtr;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr const char* kHigh = "Severity      : \033[33mHigh\033[0m\n";
constexpr const char* kBenign = "\033[32mbenign\033[0m";
constexpr const char* kMalicious = "\033[31mmalicious\033[0m";

term::Settings Xterm() {
  term::Settings s;
  s.term = "xterm";
  s.lessFound = true;
  return s;
}

ports::Output& AsTerminal(RecordingOutput& out) {
  out.SayTerminal();
  return out;
}

// The flow of tuning_screens_test.cpp (shop: s1, s2; blog: b1) at a terminal.
struct AtTerminal : menus_test::Flow {
  explicit AtTerminal(const term::Settings& settings = Xterm(), ports::TerminalSize size = {80, 24})
      : aids((out.SayTerminal(size), out), settings, pager) {
    state.Aids = &aids;
  }
  RecordingPager pager;
  term::TerminalAids aids;
};

TEST(AtTerminal, ReportsGoThroughThePager) {
  AtTerminal f;
  f.service->answers["assets/shop/statistics"] = R"({"statistics":{"status":"notReady","startupTime":0}})";
  f.service->answers["assets/blog/statistics"] = R"({"statistics":{"status":"notReady","startupTime":0}})";
  f.service->answers["assets/shop/tuning/review"] = EventsAnswer({EventJson("s1", "/login", "benign")});
  f.service->answers["assets/blog/tuning/review"] = EventsAnswer({});
  EXPECT_EQ(f.Answer(f.main, "1"), f.main);
  EXPECT_EQ(f.printed, "Getting statistics...\n");  // said before the fetch, outside the pager
  EXPECT_THAT(f.pager.received, HasSubstr("\n Statistics\n==============\nAsset Id           : shop\n"
                                          "Learning Status    : Collecting data\n"));

  f.pager.received.clear();
  EXPECT_EQ(f.Answer(f.main, "3"), f.main);
  EXPECT_EQ(f.printed, "");
  EXPECT_THAT(f.pager.received, HasSubstr("\nLearning Events Decided\n==============\nTuning Id     : 1\n"));
  EXPECT_THAT(f.pager.received, HasSubstr(std::string("Decision      : ") + kBenign + "\n" + kHigh));
  EXPECT_EQ(f.pager.commands, (std::vector<std::string>{"less -FRX", "less -FRX"}));

  // A suggestion list's reports too; its entries, and the pick list after
  // them, stay beside their prompt.
  f.pager.received.clear();
  StagePtr all = f.Answer(f.Enter(), "1");
  EXPECT_EQ(f.Show(all), "\n1. Choose tuning suggestion to handle\nS. Save\nB. Back\n\n");
  EXPECT_THAT(f.pager.received, StartsWith("\nTuning Suggestions: All Assets\n==============\nTuning Id     : 1\n"));
  EXPECT_THAT(f.pager.received, HasSubstr("Url           : /post\n"));
  f.pager.received.clear();
  EXPECT_THAT(f.Show(f.Answer(all, "1")), HasSubstr("\n3. Url           /post - "));
  EXPECT_EQ(f.pager.received, "");
  EXPECT_EQ(f.pager.commands.size(), 3u);
}

TEST(AtTerminal, TheLogsViewGoesThroughThePagerAndQuittingKeepsTheScreen) {
  AtTerminal f;
  std::string logs = "url,ip\n";
  for (int i = 0; i < 30000; ++i) logs += "/a" + std::to_string(i) + ",10.0.0.1\n";
  f.service->answers[menus_test::kShopLogs] = logs;
  StagePtr screen = f.Walk(f.Enter(), {"1", "1", "1"});
  ASSERT_NE(std::dynamic_pointer_cast<menus::SuggestionScreen>(screen), nullptr);

  f.pager.readsAtMost = 100;  // the operator quits after the first lines
  EXPECT_EQ(f.Walk(screen, {"1", "y"}), screen);
  EXPECT_EQ(f.printed, "");
  const std::string firstRows =
      "{\n    \"ip\": \"10.0.0.1\",\n    \"url\": \"/a0\"\n}\n{\n    \"ip\": \"10.0.0.1\",\n    \"url\": \"/a1\"\n}\n"
      "{\n    \"ip\": \"10.0.0.1\",\n    \"url\": \"/a2\"\n}\n";
  EXPECT_EQ(f.pager.received, firstRows.substr(0, 100));
  EXPECT_EQ(f.pager.closed, 1);

  // Read to its end, the view ends with its separator, inside the pager too.
  f.pager.readsAtMost = std::string::npos;
  f.pager.received.clear();
  f.Walk(screen, {"1", "y"});
  EXPECT_TRUE(f.pager.received.ends_with("\"url\": \"/a29999\"\n}\n\n===================================\n"));
}

// Above its menu the suggestion screen sums up its logs, values written
// visibly and cut, the sparkline in blocks where the locale is UTF-8.
TEST(AtTerminal, TheSuggestionScreenShowsTheLogsSummaryAboveItsMenu) {
  const std::string logs =
      "eventTime,sourceIp,httpUriPath,matchedSample\n"
      "2024-11-15T08:00:00Z,10.0.0.7,/login,\"a\x1b[2Jb\"\n"
      "2024-11-15T08:00:02Z,10.0.0.7,/login,x\n"
      "2024-11-15T08:00:02Z,10.0.0.8,/a-path-long-enough-to-be-cut-at-twenty-eight,x\n"
      "later,10.0.0.9,/x,x\n";
  struct Case {
    const char* name;
    std::optional<std::string> lang;
    std::string sparkline, cutPath;
  };
  const Case cases[] = {
      {"UTF-8", "C.UTF-8", "\u2584 \u2588", "/a-path-long-enough-to-be-c\u2026"},
      {"another locale", std::nullopt, "# #", "/a-path-long-enough-to-be..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    term::Settings settings = Xterm();
    settings.lang = c.lang;
    AtTerminal f(settings, {120, 40});
    f.service->answers[menus_test::kShopLogs] = logs;
    StagePtr screen = f.Walk(f.Enter(), {"1", "1", "1"});
    const std::string block =
        "\n"
        "Requests    4 from 2024-11-15T08:00:00Z to 2024-11-15T08:00:02Z, 1 without a readable eventTime\n"
        "Over time   " + c.sparkline + "  1s each\n"
        "Sources     3 distinct: 10.0.0.7 50.0%, 10.0.0.8 25.0%, 10.0.0.9 25.0%\n"
        "URLs        3 distinct: /login 50.0%, " + c.cutPath + " 25.0%, /x 25.0%\n"
        "Samples     2 distinct: x 75.0%, a\\x1b[2Jb 25.0%\n";
    EXPECT_EQ(f.Show(screen), block + "\n1. View logs\n2. Export logs to 'chosenTuningLogs.csv'\n3. set a decision\n"
                                      "S. Save\nB. Back\n\n");
    // Shown again with the menu, after a view of the logs.
    f.Walk(screen, {"1", "y"});
    EXPECT_TRUE(f.Show(screen).starts_with(block + "\n1. View logs\n"));
  }

  // On a narrow terminal each line is cut to fit.
  AtTerminal narrow(Xterm(), {40, 24});
  narrow.service->answers[menus_test::kShopLogs] = logs;
  EXPECT_THAT(narrow.Show(narrow.Walk(narrow.Enter(), {"1", "1", "1"})),
              HasSubstr("\nRequests    4 from 2024-11-15T08:00:...\n"));
}

TEST(AtTerminal, ListsAndTheDecisionMenuColourSeverityAndDecision) {
  AtTerminal f;
  auto tuning = f.Enter();
  StagePtr all = f.Answer(tuning, "1");
  f.Show(all);
  EXPECT_THAT(f.pager.received, HasSubstr("Url           : /login\n" + std::string(kHigh)));
  StagePtr select = f.Answer(all, "1");
  EXPECT_EQ(f.Show(select), "\n1. Url           /login - \033[33mHigh\033[0m\n2. Source        10.0.0.7 - \033[33mHigh\033[0m\n"
                            "3. Url           /post - \033[33mHigh\033[0m\nB. Back\n\n");
  StagePtr decide = f.Walk(select, {"3", "3"});
  f.Answer(decide, "3");
  EXPECT_THAT(f.Show(decide), HasSubstr(std::string("Decision      : ") + kMalicious + "\n" + kHigh));
}

TEST(AtTerminal, OnlyTheRecordsOwnSeverityLineIsPainted) {
  RecordingOutput out;
  RecordingPager pager;
  term::TerminalAids aids(AsTerminal(out), Xterm(), pager);
  model::TuneEvent event;
  event.DisplayID = 1;
  event.EventType = "url";
  // The text form cuts values at commas and puts a blank after each colon.
  event.EventTitle = "/a,Severity      :Critical";
  event.Severity = "Low";
  event.Decision = "undecided";
  const std::string painted = menus::PaintedEvent(aids, event);
  EXPECT_THAT(painted, HasSubstr("\nSeverity      : Critical\n"));
  EXPECT_THAT(painted, HasSubstr("\nSeverity      : \033[32mLow\033[0m\n"));
  EXPECT_EQ(menus::PaintedEvent(ports::NoAids(), event), event.String());
}

TEST(AtTerminal, SettingADecisionSaysWhereItStands) {
  AtTerminal f;
  auto tuning = f.Enter();
  StagePtr all = f.Answer(tuning, "1");
  StagePtr screen = f.Walk(all, {"1", "3"});
  StagePtr decide = f.Answer(screen, "3");

  EXPECT_EQ(f.Answer(decide, "2"), screen);
  EXPECT_EQ(f.printed, std::string("/post: ") + kBenign + " (not saved yet)\n");
  f.Answer(decide, "1");
  EXPECT_EQ(f.printed, "/post: undecided (not sent on save)\n");

  f.Answer(decide, "benign");
  f.Walk(all, {"", "y"});
  f.Answer(decide, "2");
  EXPECT_EQ(f.printed, std::string("/post: ") + kBenign + " (saved)\n");
}

TEST(AtTerminal, TheSaveQuestionListsWhatGoesOutAndTheSaveSaysWhatWent) {
  AtTerminal f;
  auto tuning = f.Enter();
  StagePtr all = f.Answer(tuning, "1");
  StagePtr ask = f.Answer(all, "S");
  EXPECT_EQ(f.Show(ask), "No decisions pending.\n");
  EXPECT_EQ(f.Answer(ask, "y"), all);
  EXPECT_EQ(f.printed, "No decisions pending: nothing was sent.\n");

  tuning->Session().records[0].Decision = "benign";
  tuning->Session().records[1].Decision = "malicious";
  tuning->Session().records[2].Decision = "benign";
  ask = f.Answer(all, "S");
  EXPECT_EQ(ask->InputMsg(), "Do you want to apply now? (y/n)");
  EXPECT_EQ(f.Show(ask), std::string("Decisions to send:\n  blog: 1 ") + kBenign + "\n  shop: 1 " + kBenign + ", 1 " +
                             kMalicious + "\n");
  EXPECT_EQ(f.Answer(ask, "y"), all);
  EXPECT_EQ(f.printed, "3 decisions sent to 2 assets\n");
  EXPECT_EQ(f.service->Posted("assets/shop/tuning").size(), 1u);

  // Only what is pending since then counts; a save that stops part way says
  // what went out before the failure.
  tuning->Session().records[0].Decision = "dismiss";
  tuning->Session().records[2].Decision = "dismiss";
  ask = f.Answer(all, "S");
  EXPECT_EQ(f.Show(ask), "Decisions to send:\n  blog: 1 \033[2mdismiss\033[0m\n  shop: 1 \033[2mdismiss\033[0m\n");
  f.service->Fail("assets/shop/tuning", "busy");
  f.Answer(ask, "y");
  EXPECT_EQ(f.printed, "1 decision sent to 1 asset\nCan't save decisions failed to set the tuning decision: busy\n");
  EXPECT_EQ(f.Show(f.Answer(all, "S")), "Decisions to send:\n  shop: 1 \033[2mdismiss\033[0m\n");
}

TEST(AtTerminal, LeavingNamesWhatWouldBeLostAndNeedsNoWarningWhenNothingIs) {
  AtTerminal f;
  auto tuning = f.Enter();
  // Nothing decided: Back and "/" leave at once.
  EXPECT_EQ(f.Answer(tuning, "b"), f.main);
  StagePtr assets = f.Answer(tuning, "2");
  EXPECT_EQ(f.Answer(assets, "/"), f.main);

  StagePtr all = f.Answer(tuning, "1");
  StagePtr decide = f.Walk(all, {"1", "1", "3"});
  f.Answer(decide, "malicious");
  StagePtr warning = f.Answer(tuning, "b");
  EXPECT_EQ(warning->InputMsg(), menus_test::kUnsavedQuestion);
  EXPECT_EQ(f.Show(warning), "1 unsaved decision will be lost.\n");
  EXPECT_EQ(f.Answer(warning, "n"), tuning);
  StagePtr fromDecide = f.Answer(decide, "/");
  EXPECT_EQ(f.Show(fromDecide), "1 unsaved decision will be lost.\n");
  f.Answer(decide, "dismiss");
  tuning->Session().records[2].Decision = "benign";
  EXPECT_EQ(f.Show(f.Answer(assets, "/")), "2 unsaved decisions will be lost.\n");

  // Right after a save nothing is pending: no warning.
  f.Walk(all, {"", "y"});
  EXPECT_EQ(tuning->Session().PendingCount(), 0u);
  EXPECT_EQ(f.Answer(tuning, "b"), f.main);
  EXPECT_EQ(f.Answer(decide, "/"), f.main);
  // A decision taken back to undecided is never sent, so nothing is lost.
  f.Answer(decide, "undecided");
  EXPECT_EQ(f.Answer(tuning, "../"), f.main);
}

TEST(Piped, TheSameStepsShowNoneOfIt) {
  menus_test::Flow f;
  auto tuning = f.Enter();
  StagePtr all = f.Answer(tuning, "1");
  EXPECT_THAT(f.Show(all), Not(HasSubstr("\033[")));
  StagePtr screen = f.Walk(all, {"1", "1"});
  EXPECT_TRUE(f.Show(screen).starts_with("\n1. View logs\n"));  // no summary of the logs
  StagePtr decide = f.Answer(screen, "3");
  EXPECT_EQ(f.Answer(decide, "2"), screen);
  EXPECT_EQ(f.printed, "");
  StagePtr ask = f.Answer(all, "S");
  EXPECT_EQ(f.Show(ask), "");
  f.Answer(ask, "y");
  EXPECT_EQ(f.printed, "");
  // The warning is asked even with nothing left to lose, and says no more.
  StagePtr warning = f.Answer(tuning, "b");
  EXPECT_EQ(warning->InputMsg(), menus_test::kUnsavedQuestion);
  EXPECT_EQ(f.Show(warning), "");
  EXPECT_NE(f.Answer(f.Answer(tuning, "2"), "/"), f.main);
}

}  // namespace
