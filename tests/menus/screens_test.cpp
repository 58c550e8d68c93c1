// What the screens show, their prompts, and how a screen comes back after an
// invalid answer.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menus/decisions_view.h"
#include "menus/statistics_view.h"
#include "screens.h"

namespace {

using menus_test::Screens;
using model::StagePtr;

std::string shown(const StagePtr& stage, Screens& s) {
  return s.Printed([&] { stage->Display(s.state); });
}

const std::string kMainScreen =
    "\n1. View statistics\n2. Manage tuning suggestions for learning\n3. View tuning decisions\nQ. Quit\n\n";

TEST(MainMenu, ShowsItsFourEntriesAndPrompt) {
  Screens s;
  EXPECT_EQ(shown(s.main, s), kMainScreen);
  EXPECT_EQ(s.main->InputMsg(), "[tarn-gate] choose option:");
  EXPECT_TRUE(s.main->Commands().empty());
}

// Its entries lead back to it without holding it: once nothing else does,
// it is gone (a handler that kept its own screen would keep it for ever).
TEST(MainMenu, LivesOnlyWhileItIsHeld) {
  std::weak_ptr<menus::MainMenu> seen;
  {
    auto main = menus::NewMainMenu();
    seen = main;
    model::State state;  // no agent: entry 1 reports and stays
    RecordingOutput out;
    state.Out = &out;
    EXPECT_EQ(main->Handle(state, "1"), main);
    EXPECT_EQ(main->Handle(state, "x"), main->Plain());
  }
  EXPECT_TRUE(seen.expired());
}

// A screen with a header of its own, built the way the tuning screens are.
class WithHeader : public menus::Menu {
 public:
  using Menu::Menu;
  void Display(model::State& state) override {
    state.Out->Write(ports::Stream::Out, "HEADER\n");
    Menu::Display(state);
  }
};

TEST(PlainForm, ShowsOnlyTheEntriesAndKeepsTheScreensBehaviour) {
  Screens s;
  auto screen = menus::NewStage<WithHeader>("[t/own] Choose option:");
  screen->AddOption("1", "Again", menus::SimpleTransitHandler(screen->Ref()));
  screen->AddOption("2", "Record", s.record("own"));
  EXPECT_EQ(shown(screen, s), "HEADER\n\n1. Again\n2. Record\n\n");

  StagePtr plain;
  EXPECT_EQ(s.Printed([&] { plain = screen->Handle(s.state, "x"); }), "This option is Invalid!\n");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, screen);
  EXPECT_EQ(shown(plain, s), "\n1. Again\n2. Record\n\n");
  EXPECT_EQ(plain->InputMsg(), "[t/own] Choose option:");

  // Another invalid answer keeps the plain form; a handler that returns the
  // screen brings the header back.
  StagePtr again;
  s.Printed([&] { again = plain->Handle(s.state, "y"); });
  EXPECT_EQ(again, plain);
  EXPECT_EQ(plain->Handle(s.state, "1"), screen);
  EXPECT_EQ(plain->Handle(s.state, "record"), s.recorded);
  EXPECT_EQ(s.calls, std::vector<std::string>{"own:2"});
}

TEST(Confirmation, ShowsOnlyItsQuestionUntilAnInvalidAnswer) {
  Screens s;
  EXPECT_EQ(shown(s.confirm, s), "");
  EXPECT_EQ(s.confirm->InputMsg(), "Sure? (y/n)");
  StagePtr plain;
  s.Printed([&] { plain = s.confirm->Handle(s.state, "maybe"); });
  EXPECT_EQ(shown(plain, s), "\nY. Yes\nN. No\n\n");
  EXPECT_EQ(plain->InputMsg(), "Sure? (y/n)");
  EXPECT_EQ(plain->Handle(s.state, "y"), s.recorded);
  EXPECT_EQ(s.calls, std::vector<std::string>{"yes:Y"});
}

TEST(BackWithWarning, OneConfirmationServesBothEntriesForGood) {
  Screens s;
  StagePtr viaKey = s.warned->Handle(s.state, "b");
  EXPECT_EQ(s.warned->Handle(s.state, "../"), viaKey);
  EXPECT_EQ(s.warned->Handle(s.state, "Back"), viaKey);
  EXPECT_EQ(shown(s.warned, s), "\n1. Show all\nb. Back\n\n");
  ASSERT_EQ(s.warned->Commands().size(), 1u);
  EXPECT_EQ(s.warned->Commands()[0].invoke, "../");
}

TEST(NumberedChoices, NumbersTheTextsAndAddsBack) {
  Screens s;
  menus::Menu& menu = menus::NewNumberedChoices(
      *s.parent, s.session,
      {"[tarn-gate/tuning/asset] Choose option:", {"first", "second", "third"}, s.recordNumber("pick"), s.parent->Ref()});
  EXPECT_EQ(menu.InputMsg(), "[tarn-gate/tuning/asset] Choose option:");
  EXPECT_EQ(shown(menu.Self(), s), "\n1. first\n2. second\n3. third\nB. Back\n\n");
  std::vector<std::string> hidden;
  for (const auto& c : menu.Commands()) hidden.push_back(c.invoke);
  EXPECT_EQ(hidden, (std::vector<std::string>{"../", "/"}));
  menu.Handle(s.state, "third");
  menu.Handle(s.state, "2");
  EXPECT_EQ(s.calls, (std::vector<std::string>{"pick:3", "pick:2"}));
}

TEST(NumberedChoices, EmptyListShowsOnlyBack) {
  Screens s;
  menus::Menu& menu =
      menus::NewNumberedChoices(*s.parent, s.session, {"[t] Choose Tuning ID:", {}, s.recordNumber("pick"), s.parent->Ref()});
  EXPECT_EQ(shown(menu.Self(), s), "\nB. Back\n\n");
  EXPECT_EQ(menu.Handle(s.state, "B"), s.parent);
}

// The chooser builds no main menu of its own: "/" leads, after the warning,
// to the session's, and the owner of the chooser keeps it alive.
TEST(NumberedChoices, SlashLeadsToTheSessionsMainMenuThroughOneWarning) {
  Screens s;
  std::weak_ptr<menus::Menu> owner;
  StagePtr warning;
  {
    auto holder = menus::NewStage<menus::Menu>();
    owner = holder;
    menus::Menu& menu =
        menus::NewNumberedChoices(*holder, s.session, {"[t] Choose option:", {"a"}, s.recordNumber("pick"), s.parent->Ref()});
    warning = menu.Handle(s.state, "/");
    EXPECT_EQ(menu.Handle(s.state, "/"), warning);
  }
  // The warning is part of the chooser, which is part of its owner.
  EXPECT_FALSE(owner.expired());
  EXPECT_EQ(warning->InputMsg(), menus_test::kUnsavedQuestion);
  EXPECT_EQ(warning->Handle(s.state, "y"), s.main);
  EXPECT_EQ(warning->Handle(s.state, "n"), s.parent);
  warning.reset();
  EXPECT_TRUE(owner.expired());
}

TEST(OperationHandler, PrintsTheFailureAndStays) {
  Screens s;
  int runs = 0;
  auto failing = menus::GetOperationHandler(s.parent->Ref(), [&](model::State&) -> errors::Status {
    ++runs;
    return errors::Fail(errors::Wrap(errors::New("root cause"), "cannot do it"));
  });
  auto fine = menus::GetOperationHandler(s.parent->Ref(), [&](model::State&) -> errors::Status {
    ++runs;
    return {};
  });
  StagePtr next;
  EXPECT_EQ(s.Printed([&] { next = failing(s.state, "1"); }), "cannot do it: root cause\n");
  EXPECT_EQ(next, s.parent);
  EXPECT_EQ(s.Printed([&] { next = fine(s.state, "1"); }), "");
  EXPECT_EQ(next, s.parent);
  EXPECT_EQ(runs, 2);
}

TEST(Views, RefuseWithoutAnAgent) {
  model::State state;
  auto stats = menus::StatisticsView(state);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(stats.error().Plain(), "cannot get statistics, no agent was detected");
  auto decided = menus::DecisionsView(state);
  ASSERT_FALSE(decided.has_value());
  EXPECT_EQ(decided.error().Plain(), "cannot get tuning, no agent was detected");
}

}  // namespace
