// How long screens live: while the operator can still reach them, and not a
// moment longer. The test holds the current stage as the stage loop does;
// weak references watch the screens left behind.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow.h"
#include "menus/suggestion_screen.h"

namespace {

using menus_test::Flow;
using model::StagePtr;
using Watch = std::weak_ptr<model::MenuStage>;

TEST(Lifetime, LeavingASuggestionScreenFreesItWithItsLogsAndMenus) {
  Flow f;
  StagePtr all = f.Walk(f.Enter(), {"1"});
  StagePtr current = f.Walk(all, {"1", "1"});
  Watch screen = current;
  ASSERT_NE(std::dynamic_pointer_cast<menus::SuggestionScreen>(current), nullptr);
  // Into its decision menu and its view confirmation and back: they are part
  // of the screen, not new holders of it.
  current = f.Walk(current, {"3", "B", "1", "n"});
  ASSERT_EQ(current, screen.lock());

  current = f.Answer(current, "B");
  EXPECT_EQ(current, all);
  EXPECT_TRUE(screen.expired());

  // Choosing it again builds it anew, with a fresh fetch of its logs.
  current = f.Walk(current, {"1", "1"});
  EXPECT_EQ(f.service->sent.back().first, menus_test::kShopLogs);
  EXPECT_NE(std::dynamic_pointer_cast<menus::SuggestionScreen>(current), nullptr);
}

TEST(Lifetime, TheSaveQuestionOfASuggestionScreenOutlivesItOnlyAsLongAsAsked) {
  Flow f;
  StagePtr all = f.Walk(f.Enter(), {"1"});
  StagePtr current = f.Walk(all, {"1", "1"});
  Watch screen = current;
  current = f.Answer(current, "S");
  Watch question = current;
  // Both answers lead to the list, so the screen is already unreachable.
  EXPECT_TRUE(screen.expired());
  current = f.Answer(current, "n");
  EXPECT_EQ(current, all);
  EXPECT_TRUE(question.expired());
}

TEST(Lifetime, AListForOneAssetLivesWhileTheOperatorIsBelowIt) {
  Flow f;
  StagePtr tuning = f.Enter();
  StagePtr current = f.Walk(tuning, {"2", "2"});
  Watch list = current;
  current = f.Walk(current, {"1", "1"});  // a suggestion screen below the list
  EXPECT_FALSE(list.expired());
  current = f.Walk(current, {"B", "S"});  // back on the list, then its Save question
  EXPECT_FALSE(list.expired());
  current = f.Answer(current, "n");  // no leads to the tuning screen
  EXPECT_EQ(current, tuning);
  EXPECT_TRUE(list.expired());
}

TEST(Lifetime, GoingBackToTheMainMenuFreesTheWholeTuningSession) {
  struct Way {
    std::string name;
    std::vector<std::string> down;  // from the tuning screen
    std::vector<std::string> home;  // from there to the main menu
  };
  const std::vector<Way> ways = {
      {"Back from the tuning screen", {}, {"b", "y"}},
      {"Back from the asset selection", {"2"}, {"B"}},
      {"\"/\" from a suggestion selection", {"1", "1"}, {"/", "y"}},
      {"\"/\" from the decision menu of a one-asset list", {"2", "1", "1", "1", "3"}, {"/", "y"}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Flow f;
    StagePtr current = f.Enter();
    Watch tuning = current;
    current = f.Walk(current, way.down);
    Watch deepest = current;
    current = f.Walk(current, way.home);
    EXPECT_EQ(current, f.main);
    EXPECT_TRUE(tuning.expired());
    EXPECT_TRUE(deepest.expired());
  }
}

TEST(Lifetime, AScreenFreedEarlyLeavesTheDecisionsItSetInTheRecords) {
  Flow f;
  auto tuning = f.Enter();
  StagePtr all = f.Answer(tuning, "1");
  StagePtr current = f.Walk(all, {"1", "2", "3", "2", "B"});  // benign for s2, back to the list
  EXPECT_EQ(current, all);
  EXPECT_EQ(tuning->Session().records[1].Decision, "benign");
}

}  // namespace
