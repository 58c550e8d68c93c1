// What the screens show, their prompts, and how a screen comes back after an
// invalid answer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "menus/views.h"
#include "screens.h"

namespace {

using menus_test::Screens;

std::string shown(model::MenuStage* stage, Screens& s) {
  return s.Printed([&] { stage->Display(s.state); });
}

const std::string kMainScreen =
    "\n1. View statistics\n2. Manage tuning suggestions for learning\n3. View tuning decisions\nQ. Quit\n\n";

TEST(MainMenu, ShowsItsFourEntriesAndPrompt) {
  Screens s;
  EXPECT_EQ(shown(s.main, s), kMainScreen);
  EXPECT_EQ(s.main->InputMsg(), "[tarn-gate] choose option:");
  EXPECT_EQ(s.main->Name(), "");
  EXPECT_TRUE(s.main->Commands().empty());
}

TEST(MainMenu, EveryCallMakesANewOne) {
  menus::Arena arena;
  EXPECT_NE(menus::NewMainMenu(arena), menus::NewMainMenu(arena));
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
  auto* screen = s.arena.Make<WithHeader>(s.arena, "[t/own] Choose option:");
  screen->AddOption("1", "Again", menus::SimpleTransitHandler(screen));
  screen->AddOption("2", "Record", s.record("own"));
  EXPECT_EQ(shown(screen, s), "HEADER\n\n1. Again\n2. Record\n\n");

  model::MenuStage* plain = nullptr;
  EXPECT_EQ(s.Printed([&] { plain = screen->Handle(s.state, "x"); }), "This option is Invalid!\n");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, screen);
  EXPECT_EQ(shown(plain, s), "\n1. Again\n2. Record\n\n");
  EXPECT_EQ(plain->InputMsg(), "[t/own] Choose option:");

  // Another invalid answer keeps the plain form; a handler that returns the
  // screen brings the header back.
  model::MenuStage* again = nullptr;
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
  model::MenuStage* plain = nullptr;
  s.Printed([&] { plain = s.confirm->Handle(s.state, "maybe"); });
  EXPECT_EQ(shown(plain, s), "\nY. Yes\nN. No\n\n");
  EXPECT_EQ(plain->InputMsg(), "Sure? (y/n)");
  EXPECT_EQ(plain->Handle(s.state, "y"), s.recorded);
  EXPECT_EQ(s.calls, std::vector<std::string>{"yes:Y"});
}

TEST(BackWithWarning, OneConfirmationServesBothEntriesForGood) {
  Screens s;
  auto* viaKey = s.warned->Handle(s.state, "b");
  EXPECT_EQ(s.warned->Handle(s.state, "../"), viaKey);
  EXPECT_EQ(s.warned->Handle(s.state, "Back"), viaKey);
  EXPECT_EQ(shown(s.warned, s), "\n1. Show all\nb. Back\n\n");
  ASSERT_EQ(s.warned->Commands().size(), 1u);
  EXPECT_EQ(s.warned->Commands()[0].invoke, "../");
}

TEST(SetObjMenu, NumbersTheTextsAndAddsBack) {
  Screens s;
  auto* menu = menus::newSetObjMenu(s.arena, s.parent, {"first", "second", "third"}, s.record("pick"),
                                    "[tarn-gate/tuning/asset", "option");
  EXPECT_EQ(menu->InputMsg(), "[tarn-gate/tuning/asset] Choose option:");
  EXPECT_EQ(shown(menu, s), "\n1. first\n2. second\n3. third\nB. Back\n\n");
  std::vector<std::string> hidden;
  for (const auto& c : menu->Commands()) hidden.push_back(c.invoke);
  EXPECT_EQ(hidden, (std::vector<std::string>{"../", "/"}));
  menu->Handle(s.state, "third");
  menu->Handle(s.state, "2");
  EXPECT_EQ(s.calls, (std::vector<std::string>{"pick:3", "pick:2"}));
}

TEST(SetObjMenu, EmptyListShowsOnlyBack) {
  Screens s;
  auto* menu = menus::newSetObjMenu(s.arena, s.parent, {}, s.record("pick"), "[t", "Tuning ID");
  EXPECT_EQ(menu->InputMsg(), "[t] Choose Tuning ID:");
  EXPECT_EQ(shown(menu, s), "\nB. Back\n\n");
  EXPECT_EQ(menu->Handle(s.state, "B"), s.parent);
}

TEST(SetObjMenu, TheMainMenuBehindTheWarningIsMadeOnceWithTheScreen) {
  Screens s;
  auto* menu = menus::newSetObjMenu(s.arena, s.parent, {"a"}, s.record("pick"), "[t", "option");
  auto* first = menu->Handle(s.state, "/")->Handle(s.state, "y");
  auto* second = menu->Handle(s.state, "/")->Handle(s.state, "y");
  EXPECT_NE(dynamic_cast<menus::Main*>(first), nullptr);
  EXPECT_EQ(first, second);
}

TEST(OperationHandler, PrintsTheFailureAndStays) {
  Screens s;
  int runs = 0;
  auto failing = menus::GetOperationHandler(s.parent, [&](model::State&) -> errors::Status {
    ++runs;
    return errors::Fail(errors::Wrap(errors::New("root cause"), "cannot do it"));
  });
  auto fine = menus::GetOperationHandler(s.parent, [&](model::State&) -> errors::Status {
    ++runs;
    return {};
  });
  model::MenuStage* next = nullptr;
  EXPECT_EQ(s.Printed([&] { next = failing(s.state, "1"); }), "cannot do it: root cause\n");
  EXPECT_EQ(next, s.parent);
  EXPECT_EQ(s.Printed([&] { next = fine(s.state, "1"); }), "");
  EXPECT_EQ(next, s.parent);
  EXPECT_EQ(runs, 2);
}

TEST(Views, RefuseWithoutAnAgent) {
  model::State state;
  auto stats = menus::Statistics(state);
  ASSERT_FALSE(stats.has_value());
  EXPECT_EQ(stats.error().Plain(), "cannot get statistics, no agent was detected");
  auto decided = menus::ViewTuningDecisions(state);
  ASSERT_FALSE(decided.has_value());
  EXPECT_EQ(decided.error().Plain(), "cannot get tuning, no agent was detected");
}

}  // namespace
