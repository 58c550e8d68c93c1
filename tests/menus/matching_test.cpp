// Which stage each answer leads to on each kind of screen, what the chosen
// handler receives, and what is printed on the way.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens.h"

namespace {

using menus_test::Screens;

enum class Screen { Main, Warned, Saver, Numbered, Confirm };
enum class Next {
  Quit,      // no stage: the run ends
  Same,      // the screen that got the last answer
  Plain,     // the plain form of that screen
  Parent,    // the stage Back leads to
  MainMenu,  // the very main menu of the table
  Warning,   // a confirmation asking about unsaved changes
  Recorded,  // a recording handler ran
};

struct Case {
  Screen screen;
  std::vector<std::string> answers;  // handed in turn to the stage that comes next
  Next next;
  std::vector<std::string> calls;
  std::string output;
};

const std::string kInvalid = "This option is Invalid!\n";
const std::string kNoAgentStats = "cannot get statistics, no agent was detected\n";
const std::string kNoAgentTuning = "cannot get tuning, no agent was detected\n";

const std::vector<Case> kCases = {
    // Quit: key or label, as written or in lower case; nothing else.
    {Screen::Main, {"Q"}, Next::Quit, {}, ""},
    {Screen::Main, {"q"}, Next::Quit, {}, ""},
    {Screen::Main, {"Quit"}, Next::Quit, {}, ""},
    {Screen::Main, {"quit"}, Next::Quit, {}, ""},
    {Screen::Main, {"QUIT"}, Next::Plain, {}, kInvalid},
    {Screen::Main, {"qUIT"}, Next::Plain, {}, kInvalid},
    // Labels select their entry; the answer itself is never lower-cased.
    {Screen::Main, {"1"}, Next::MainMenu, {}, kNoAgentStats},
    {Screen::Main, {"View statistics"}, Next::MainMenu, {}, kNoAgentStats},
    {Screen::Main, {"view statistics"}, Next::MainMenu, {}, kNoAgentStats},
    {Screen::Main, {"VIEW STATISTICS"}, Next::Plain, {}, kInvalid},
    {Screen::Main, {"2"}, Next::MainMenu, {}, kNoAgentTuning},
    {Screen::Main, {"3"}, Next::MainMenu, {}, kNoAgentTuning},
    {Screen::Main, {"view tuning decisions"}, Next::MainMenu, {}, kNoAgentTuning},
    // The main menu has no hidden entries.
    {Screen::Main, {""}, Next::Plain, {}, kInvalid},
    {Screen::Main, {"/"}, Next::Plain, {}, kInvalid},
    {Screen::Main, {"../"}, Next::Plain, {}, kInvalid},
    {Screen::Main, {" 1"}, Next::Plain, {}, kInvalid},
    // The answer after an invalid one is handled as on the full screen.
    {Screen::Main, {"x", "x", "q"}, Next::Quit, {}, kInvalid + kInvalid},

    // Back through the warning: lower-case key b, its label, "../"; not B.
    {Screen::Warned, {"b"}, Next::Warning, {}, ""},
    {Screen::Warned, {"Back"}, Next::Warning, {}, ""},
    {Screen::Warned, {"back"}, Next::Warning, {}, ""},
    {Screen::Warned, {"../"}, Next::Warning, {}, ""},
    {Screen::Warned, {"B"}, Next::Plain, {}, kInvalid},
    {Screen::Warned, {""}, Next::Plain, {}, kInvalid},
    {Screen::Warned, {"b", "y"}, Next::Parent, {}, ""},
    {Screen::Warned, {"b", "n"}, Next::Same, {}, ""},
    {Screen::Warned, {"../", "No"}, Next::Same, {}, ""},
    {Screen::Warned, {"show all"}, Next::Recorded, {"warned:1"}, ""},
    {Screen::Warned, {"SHOW ALL"}, Next::Plain, {}, kInvalid},

    // Save: the displayed entry by key or label, the hidden one by the empty key.
    {Screen::Saver, {""}, Next::Recorded, {"save:"}, ""},
    {Screen::Saver, {"S"}, Next::Recorded, {"save:S"}, ""},
    {Screen::Saver, {"s"}, Next::Recorded, {"save:S"}, ""},
    {Screen::Saver, {"Save"}, Next::Recorded, {"save:S"}, ""},
    {Screen::Saver, {"save"}, Next::Recorded, {"save:S"}, ""},
    {Screen::Saver, {"SAVE"}, Next::Plain, {}, kInvalid},
    // Plain Back: B, b, Back, back, "../".
    {Screen::Saver, {"B"}, Next::Parent, {}, ""},
    {Screen::Saver, {"b"}, Next::Parent, {}, ""},
    {Screen::Saver, {"Back"}, Next::Parent, {}, ""},
    {Screen::Saver, {"back"}, Next::Parent, {}, ""},
    {Screen::Saver, {"../"}, Next::Parent, {}, ""},
    {Screen::Saver, {"/"}, Next::Plain, {}, kInvalid},
    {Screen::Saver, {"1"}, Next::Recorded, {"list:1"}, ""},

    // Numbered entries hand their number, whatever was typed.
    {Screen::Numbered, {"1"}, Next::Recorded, {"num:1"}, ""},
    {Screen::Numbered, {"alpha"}, Next::Recorded, {"num:1"}, ""},
    {Screen::Numbered, {"3"}, Next::Plain, {}, kInvalid},
    {Screen::Numbered, {"0"}, Next::Plain, {}, kInvalid},
    {Screen::Numbered, {"01"}, Next::Plain, {}, kInvalid},
    {Screen::Numbered, {""}, Next::Plain, {}, kInvalid},
    // The first entry wins: label "B" of entry 2 comes before key "B" of Back.
    {Screen::Numbered, {"B"}, Next::Recorded, {"num:2"}, ""},
    {Screen::Numbered, {"b"}, Next::Recorded, {"num:2"}, ""},
    {Screen::Numbered, {"Back"}, Next::Parent, {}, ""},
    {Screen::Numbered, {"back"}, Next::Parent, {}, ""},
    {Screen::Numbered, {"../"}, Next::Parent, {}, ""},
    // "/" asks first; yes leads to the main menu it was given, no where Back leads.
    {Screen::Numbered, {"/"}, Next::Warning, {}, ""},
    {Screen::Numbered, {"/", "y"}, Next::MainMenu, {}, ""},
    {Screen::Numbered, {"/", "n"}, Next::Parent, {}, ""},
    {Screen::Numbered, {"/", "x", "yes"}, Next::MainMenu, {}, kInvalid},

    // Confirmations take Y, y, Yes, yes and N, n, No, no.
    {Screen::Confirm, {"Y"}, Next::Recorded, {"yes:Y"}, ""},
    {Screen::Confirm, {"y"}, Next::Recorded, {"yes:Y"}, ""},
    {Screen::Confirm, {"Yes"}, Next::Recorded, {"yes:Y"}, ""},
    {Screen::Confirm, {"yes"}, Next::Recorded, {"yes:Y"}, ""},
    {Screen::Confirm, {"N"}, Next::Recorded, {"no:N"}, ""},
    {Screen::Confirm, {"n"}, Next::Recorded, {"no:N"}, ""},
    {Screen::Confirm, {"No"}, Next::Recorded, {"no:N"}, ""},
    {Screen::Confirm, {"no"}, Next::Recorded, {"no:N"}, ""},
    {Screen::Confirm, {"YES"}, Next::Plain, {}, kInvalid},
    {Screen::Confirm, {""}, Next::Plain, {}, kInvalid},
    {Screen::Confirm, {"maybe", "y"}, Next::Recorded, {"yes:Y"}, kInvalid},
    {Screen::Confirm, {"maybe", "maybe", "n"}, Next::Recorded, {"no:N"}, kInvalid + kInvalid},
};

std::string describe(const Case& c) {
  std::string text;
  for (const auto& a : c.answers) text += "[" + a + "]";
  return "screen " + std::to_string(static_cast<int>(c.screen)) + " answers " + text;
}

TEST(MenuMatching, EachAnswerLeadsToItsStage) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(describe(c));
    Screens s;
    menus::Menu* screens[] = {s.main.get(), s.warned.get(), s.saver.get(), s.numbered.get(), s.confirm.get()};
    menus::Menu* screen = screens[static_cast<int>(c.screen)];

    model::StagePtr last = screen->Self();  // the stage that got the last answer
    model::StagePtr next = last;
    std::string output = s.Printed([&] {
      for (const auto& answer : c.answers) {
        ASSERT_NE(next, nullptr);
        last = next;
        next = next->Handle(s.state, answer);
      }
    });

    EXPECT_EQ(output, c.output);
    EXPECT_EQ(s.calls, c.calls);
    switch (c.next) {
      case Next::Quit:
        EXPECT_EQ(next, nullptr);
        break;
      case Next::Same:
        EXPECT_EQ(next.get(), screen);
        break;
      case Next::Plain: {
        auto* menu = dynamic_cast<menus::Menu*>(last.get());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(next, menu->Plain());
        break;
      }
      case Next::Parent:
        EXPECT_EQ(next, s.parent);
        break;
      case Next::MainMenu:
        EXPECT_EQ(next, s.main);
        break;
      case Next::Warning:
        EXPECT_NE(dynamic_cast<menus::YesOrNoMenu*>(next.get()), nullptr);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->InputMsg(), menus_test::kUnsavedQuestion);
        break;
      case Next::Recorded:
        EXPECT_EQ(next, s.recorded);
        break;
    }
  }
}

TEST(MenuMatching, HiddenEntriesMatchByExactKeyOnly) {
  Screens s;
  auto menu = menus::NewStage<menus::Menu>();
  menu->AddCommand("Go", "Label", s.record("hidden"));
  auto quiet = s.Printed([&] {
    EXPECT_EQ(menu->HandleWithError(s.state, "go").next, menu->Plain());
    EXPECT_EQ(menu->HandleWithError(s.state, "Label").next, menu->Plain());
    EXPECT_EQ(menu->HandleWithError(s.state, "Go").next, s.recorded);
  });
  EXPECT_EQ(s.calls, std::vector<std::string>{"hidden:Go"});
  EXPECT_EQ(quiet, "");  // HandleWithError reports, it never prints
}

TEST(MenuMatching, InvalidAnswerIsReportedAsTyped) {
  Screens s;
  auto outcome = s.main->HandleWithError(s.state, "Nope ");
  ASSERT_TRUE(outcome.err.has_value());
  EXPECT_EQ(outcome.err->Plain(), "invalid option: Nope ");
  EXPECT_TRUE(outcome.invalidAnswer);
  EXPECT_EQ(outcome.next, s.main->Plain());
}

TEST(MenuMatching, EntryWithoutHandlerEndsTheRunSilently) {
  Screens s;
  auto menu = menus::NewStage<menus::Menu>();
  menu->AddOption("1", "Nothing", nullptr);
  auto outcome = menu->HandleWithError(s.state, "1");
  EXPECT_EQ(outcome.next, nullptr);
  ASSERT_TRUE(outcome.err.has_value());
  EXPECT_EQ(outcome.err->Plain(), "no handler");
  EXPECT_FALSE(outcome.invalidAnswer);
  model::StagePtr next = menu;
  EXPECT_EQ(s.Printed([&] { next = menu->Handle(s.state, "Nothing"); }), "");
  EXPECT_EQ(next, nullptr);
}

// Only an answer that matches nothing is called invalid, whatever the text of
// an error met on the way.
TEST(MenuMatching, AFailureThatReadsLikeAnInvalidAnswerIsNotOne) {
  Screens s;
  auto menu = menus::NewStage<menus::Menu>();
  menu->AddOption("1", "Fails", menus::GetOperationHandler(menu->Ref(), [](model::State&) -> errors::Status {
                    return errors::Fail(errors::New("invalid option: made up"));
                  }));
  model::StagePtr next;
  EXPECT_EQ(s.Printed([&] { next = menu->Handle(s.state, "1"); }), "invalid option: made up\n");
  EXPECT_EQ(next, menu);
}

}  // namespace
