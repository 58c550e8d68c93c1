// The terminal aids over a recording port that says "terminal" (or not): which
// pager is chosen, when colour applies, the progress line, and the way a
// report goes through a pager that may quit early, fail or be missing.
#include "term/terminal_aids.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/recording_output.h"
#include "support/recording_pager.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// Settings under which a terminal gets both colour and paging: TERM is set and not dumb, less is
// found, and neither PAGER nor NO_COLOR is given. Tests change single fields from here, so a new
// default in this helper shifts what many of them rest on.
term::Settings Usual() {
  term::Settings s;
  s.term = "xterm-256color";
  s.lessFound = true;
  return s;
}

// PAGER is decided first and alone: a value is taken even on a dumb terminal, while "cat" and the
// empty string both mean no paging. TERM and less count only when PAGER is unset, and then both
// must be favourable.
TEST(PagerCommand, PagerVariableLessAndWhatTurnsPagingOff) {
  struct Case {
    const char* name;
    std::optional<std::string> pager;
    std::optional<std::string> term;
    bool less;
    // std::nullopt means that no pager is used. In the pager field above it means unset, which
    // differs from an empty string: unset still allows less, empty does not.
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"PAGER as it stands", "most -s", "xterm", true, "most -s"},
      {"PAGER even on a dumb terminal", "more", "dumb", false, "more"},
      {"PAGER=cat turns paging off", "cat", "xterm", true, std::nullopt},
      {"an empty PAGER turns paging off", "", "xterm", true, std::nullopt},
      {"no PAGER: less that quits on one screen, passes colour, keeps the text", std::nullopt, "xterm", true,
       "less -FRX"},
      {"no PAGER and no less: plain", std::nullopt, "xterm", false, std::nullopt},
      {"no PAGER on a dumb terminal: plain", std::nullopt, "dumb", true, std::nullopt},
      {"no PAGER and no TERM: plain", std::nullopt, std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since every row fails at the same source line.
    SCOPED_TRACE(c.name);
    term::Settings s;
    s.pager = c.pager;
    s.term = c.term;
    s.lessFound = c.less;
    EXPECT_EQ(term::PagerCommand(s), c.want);
  }
}

// Colour is judged only by whether Paint changes the text; the exact codes are left to the next
// test. The word painted must be one that has a colour, or the rows expecting none would pass for
// the wrong reason.
TEST(Colour, FollowsTheTerminalNoColorAndTerm) {
  struct Case {
    const char* name;
    bool terminal;
    std::optional<std::string> noColor;
    std::optional<std::string> term;
    bool coloured;
  };
  const std::vector<Case> cases = {
      {"terminal, NO_COLOR unset", true, std::nullopt, "xterm", true},
      {"an empty NO_COLOR counts as unset", true, "", "xterm", true},
      {"NO_COLOR=1", true, "1", "xterm", false},
      {"NO_COLOR=0 disables too: any non-empty value", true, "0", "xterm", false},
      {"TERM=dumb", true, std::nullopt, "dumb", false},
      {"no TERM", true, std::nullopt, std::nullopt, false},
      {"not a terminal", false, std::nullopt, "xterm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput out;
    if (c.terminal) out.SayTerminal();
    term::Settings s = Usual();
    s.noColor = c.noColor;
    s.term = c.term;
    RecordingPager pager;
    term::TerminalAids aids(out, s, pager);
    const std::string painted = aids.Paint(ports::Mark::Severity, "Critical");
    EXPECT_EQ(painted != "Critical", c.coloured) << painted;
  }
}

// Known words are matched without regard to case but come back in the spelling given, between a
// colour code and a reset: "low" becomes ESC[32m, low, ESC[0m. A word outside the mark's own list
// comes back bare, without even a reset.
TEST(Colour, SeveritiesAndDecisionsGetTheirUsualColours) {
  RecordingOutput out;
  out.SayTerminal();
  RecordingPager pager;
  term::TerminalAids aids(out, Usual(), pager);
  struct Case {
    ports::Mark mark;
    const char* value;
    const char* want;
  };
  const std::vector<Case> cases = {
      {ports::Mark::Severity, "Critical", "\033[1;31mCritical\033[0m"},
      {ports::Mark::Severity, "CRITICAL", "\033[1;31mCRITICAL\033[0m"},
      {ports::Mark::Severity, "High", "\033[33mHigh\033[0m"},
      {ports::Mark::Severity, "Medium", "\033[36mMedium\033[0m"},
      {ports::Mark::Severity, "low", "\033[32mlow\033[0m"},
      {ports::Mark::Severity, "Whatever", "Whatever"},
      {ports::Mark::Severity, "", ""},
      {ports::Mark::Decision, "malicious", "\033[31mmalicious\033[0m"},
      {ports::Mark::Decision, "benign", "\033[32mbenign\033[0m"},
      {ports::Mark::Decision, "dismiss", "\033[2mdismiss\033[0m"},
      {ports::Mark::Decision, "undecided", "undecided"},
      // A decision word is not a severity, nor the other way round.
      {ports::Mark::Severity, "benign", "benign"},
      {ports::Mark::Decision, "High", "High"},
  };
  for (const Case& c : cases) EXPECT_EQ(aids.Paint(c.mark, c.value), c.want) << c.value;
}

// The line is drawn at 0 when the object is made, redrawn on each Advance and erased by its
// destructor. Each drawing starts with a carriage return and ends with ESC[K, which clears to the
// end of the row, so nothing of a longer earlier text is left behind.
TEST(Progress, OneLineUpdatedInPlaceOnStandardErrorAndErasedAtTheEnd) {
  RecordingOutput out;
  out.SayTerminal();
  RecordingPager pager;
  term::TerminalAids aids(out, Usual(), pager);
  {
    // The inner scope matters: the closing "\r\033[K" is written when the line is destroyed, which
    // has to happen before the output is checked.
    ports::ProgressLine line(aids, "Fetching statistics", 2);
    line.Advance();
    line.Advance();
  }
  EXPECT_EQ(out.err,
            "\rFetching statistics: 0/2 assets\033[K\rFetching statistics: 1/2 assets\033[K"
            "\rFetching statistics: 2/2 assets\033[K\r\033[K");
  EXPECT_EQ(out.out, "");
  // Standard output is flushed before the line shows, so what it holds comes first.
  ASSERT_FALSE(out.events.empty());
  EXPECT_EQ(out.events.front(), std::make_pair(ports::Stream::Out, std::string(RecordingOutput::kFlush)));
}

// Not even the flush of standard output takes place here, which is why the event list must be
// empty as well as the error text.
TEST(Progress, NeverWrittenWhenStandardErrorIsNotATerminal) {
  RecordingOutput out;
  out.outTerminal = true;  // standard output alone is a terminal
  RecordingPager pager;
  term::TerminalAids aids(out, Usual(), pager);
  {
    ports::ProgressLine line(aids, "Fetching suggestions", 3);
    line.Advance();
  }
  EXPECT_EQ(out.err, "");
  EXPECT_THAT(out.events, IsEmpty());
}

// At 20 columns the text may take 19, so it is cut after "Fetching decided su" (8 + 1 + 7 + 1 + 2)
// and the count is lost. Filling the last column could make a terminal wrap, and the carriage
// return would then no longer reach the start of the line.
TEST(Progress, CutToTheTerminalsWidthAndSilentForNoAssets) {
  RecordingOutput out;
  out.SayTerminal({20, 5});
  RecordingPager pager;
  term::TerminalAids aids(out, Usual(), pager);
  aids.Progress("Fetching decided suggestions", 37, 154);
  EXPECT_EQ(out.err, "\rFetching decided su\033[K");  // 19 columns: the last one stays free
  aids.EndProgress();
  aids.EndProgress();  // once is enough
  EXPECT_EQ(out.err, "\rFetching decided su\033[K\r\033[K");

  // Forgets the earlier line, so that the check below sees only what a total of 0 writes: neither
  // a drawing nor an erasure.
  out.err.clear();
  { ports::ProgressLine none(aids, "Saving decisions", 0); }
  EXPECT_EQ(out.err, "");
}

// A report as the views write it: a few pieces, stopping once unwanted.
errors::Status WriteReport(ports::Page& page, int pieces, int* written = nullptr) {
  // Wanted is asked before each piece, so a piece the pager took only in part is still counted,
  // and the one after it is never printed.
  for (int i = 0; i < pieces && page.Wanted(); ++i) {
    page.Print("piece {}\n", i);
    if (written) ++*written;
  }
  page.Write(ports::Stream::Err, "to the terminal\n");
  return {};
}

TEST(Page, AtATerminalTheReportGoesIntoThePagerOnly) {
  RecordingOutput out;
  out.SayTerminal();
  RecordingPager pager;
  term::TerminalAids aids(out, Usual(), pager);
  // Becomes event 0, which puts the flush that Page makes at index 1 in the check at the end.
  out.Write(ports::Stream::Out, "before\n");
  auto done = aids.Page(out, [](ports::Page& page) { return WriteReport(page, 3); });
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(pager.commands, std::vector<std::string>{"less -FRX"});
  EXPECT_EQ(pager.received, "piece 0\npiece 1\npiece 2\n");
  EXPECT_EQ(pager.closed, 1);
  EXPECT_EQ(out.out, "before\n");
  EXPECT_EQ(out.err, "to the terminal\n");
  // What was written before the pager is flushed before it starts.
  EXPECT_EQ(out.events[1], std::make_pair(ports::Stream::Out, std::string(RecordingOutput::kFlush)));
}

TEST(Page, QuittingThePagerEarlyEndsTheReportQuietly) {
  RecordingOutput out;
  out.SayTerminal();
  RecordingPager pager;
  // "piece 0\n" takes 8 of the 10 bytes, leaving room for "pi" of the second piece. The pager
  // reports itself gone on that same write, so the loop ends with two pieces written, and the
  // early end still counts as success.
  pager.readsAtMost = 10;
  term::TerminalAids aids(out, Usual(), pager);
  int written = 0;
  auto done = aids.Page(out, [&](ports::Page& page) { return WriteReport(page, 1000, &written); });
  EXPECT_TRUE(done.has_value());
  EXPECT_EQ(pager.received, "piece 0\npi");
  EXPECT_EQ(written, 2);  // the writer learnt at once that no more was wanted
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(pager.closed, 1);
}

TEST(Page, PlainWhereNoPagerApplies) {
  struct Case {
    const char* name;
    bool terminal;
    std::optional<std::string> pagerVar;
    bool failToStart;
    int exitStatus;
    // Counts the attempts to start a pager. The recording pager notes the command before it fails,
    // so a failed start counts as 1 too.
    int starts;
  };
  const std::vector<Case> cases = {
      {"not a terminal", false, std::nullopt, false, 0, 0},
      {"PAGER=cat", true, "cat", false, 0, 0},
      {"the pager cannot be started", true, std::nullopt, true, 0, 1},
      // The shell said the command is missing or not runnable: the report
      // still reaches the operator.
      {"the pager's command is not found", true, "nosuchpager", false, 127, 1},
      {"the pager's command cannot run", true, "./notexecutable", false, 126, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput out;
    if (c.terminal) out.SayTerminal();
    term::Settings s = Usual();
    // Unset leaves the choice to less, so the row whose pager cannot be started is trying "less
    // -FRX".
    s.pager = c.pagerVar;
    RecordingPager pager;
    pager.failToStart = c.failToStart;
    pager.exitStatus = c.exitStatus;
    term::TerminalAids aids(out, s, pager);
    auto done = aids.Page(out, [](ports::Page& page) { return WriteReport(page, 2); });
    EXPECT_TRUE(done.has_value());
    // In the rows with status 126 and 127 the recording pager accepts the whole report, yet it
    // must also reach standard output. The exact comparison makes sure that it arrives there once,
    // not twice.
    EXPECT_EQ(out.out, "piece 0\npiece 1\n");
    EXPECT_EQ(static_cast<int>(pager.commands.size()), c.starts);
  }
}

// A failing writer does not leave the pager open: the text written before the failure is
// delivered, the pager is closed once, and only then does the writer's own error come back.
TEST(Page, TheWritersFailureComesBackAfterThePagerEnded) {
  RecordingOutput out;
  out.SayTerminal();
  RecordingPager pager;
  term::TerminalAids aids(out, Usual(), pager);
  // The return type is spelled out because errors::Fail serves other result types too, and its own
  // type would otherwise be deduced.
  auto done = aids.Page(out, [](ports::Page& page) -> errors::Status {
    page.Write(ports::Stream::Out, "half\n");
    return errors::Fail(errors::New("broken table"));
  });
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().Plain(), "broken table");
  EXPECT_EQ(pager.received, "half\n");
  EXPECT_EQ(pager.closed, 1);
}

// Standard output alone decides; a terminal on standard error does not make up for a piped output.
TEST(Interactive, OnlyWhenStandardOutputIsATerminal) {
  RecordingPager pager;
  RecordingOutput piped;
  EXPECT_FALSE(term::TerminalAids(piped, Usual(), pager).Interactive());
  RecordingOutput errOnly;
  errOnly.errTerminal = true;
  EXPECT_FALSE(term::TerminalAids(errOnly, Usual(), pager).Interactive());
  RecordingOutput tty;
  tty.SayTerminal();
  EXPECT_TRUE(term::TerminalAids(tty, Usual(), pager).Interactive());
  EXPECT_FALSE(ports::NoAids().Interactive());
}

// The order is LC_ALL, LC_CTYPE, LANG, and the first one that is set and not empty decides alone.
// With LC_CTYPE "C" and LANG "en_US.UTF-8" the answer is no, because LANG is never reached.
TEST(Unicode, TheFirstLocaleVariableSetSaysAndOnlyAtATerminal) {
  struct Case {
    const char* name;
    std::optional<std::string> lcAll, lcCtype, lang;
    bool terminal;
    bool unicode;
  };
  const std::vector<Case> cases = {
      {"LANG", std::nullopt, std::nullopt, "en_US.UTF-8", true, true},
      {"utf8 in any case", std::nullopt, std::nullopt, "C.utf8", true, true},
      {"LC_CTYPE before LANG", std::nullopt, "C", "en_US.UTF-8", true, false},
      {"LC_ALL before both", "de_DE.UTF-8", "C", "C", true, true},
      {"an empty one is passed over", "", std::nullopt, "C.UTF-8", true, true},
      {"a locale of another set", std::nullopt, std::nullopt, "en_US.ISO-8859-1", true, false},
      {"none", std::nullopt, std::nullopt, std::nullopt, true, false},
      {"not a terminal", std::nullopt, std::nullopt, "C.UTF-8", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput out;
    if (c.terminal) out.SayTerminal();
    term::Settings s = Usual();
    s.lcAll = c.lcAll;
    s.lcCtype = c.lcCtype;
    s.lang = c.lang;
    RecordingPager pager;
    EXPECT_EQ(term::TerminalAids(out, s, pager).Unicode(), c.unicode);
  }
  EXPECT_FALSE(ports::NoAids().Unicode());
}

}  // namespace
