// How a command's own arguments are read: the same rules as the global
// options, with words allowed between options.
#include "commands/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using commands::Format;
using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

// The arguments start at the command word: no program name and no global options come first, so
// args[0] is always the word under test.
commands::ParsedCommand Parse(std::vector<std::string> args) { return commands::ParseCommandLine(args); }

// The match is exact and takes letter case into account. "Stats" and "-stats" are refused, and so
// is the empty string, which must not count as a command when there is no word at all.
TEST(CommandLine, CommandWords) {
  for (const char* word : {"stats", "events", "logs", "summary", "decide", "help"}) {
    EXPECT_TRUE(commands::IsCommandWord(word));
  }
  for (const char* word : {"", "Stats", "-stats", "view", "quit"}) EXPECT_FALSE(commands::IsCommandWord(word));
}

// Each row is parsed on its own and checked for words, format, asset and the decided flag. A field
// a row does not set still has its default expected: text format, an empty asset and decided
// false.
TEST(CommandLine, OptionsBeforeBetweenAndAfterWords) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> words;
    Format format;
    std::string asset;
    bool decided;
  };
  // In the row with "-", "--", "-o", "--", the lone "-" is a word, the first "--" ends the options
  // and is dropped, and what follows is taken as words even where it looks like an option. That
  // leaves "-", "-o", "--" and the format stays text. An option given twice keeps its last value,
  // so "-o json -o text" ends as text.
  const Case cases[] = {
      {{"stats"}, {}, Format::text, "", false},
      {{"stats", "a", "b", "-o", "json"}, {"a", "b"}, Format::json, "", false},
      {{"events", "--o=json", "a", "-decided", "b"}, {"a", "b"}, Format::json, "", true},
      {{"events", "-decided=false", "-asset", "x", "-o", "json", "-o", "text"}, {}, Format::text, "x", false},
      {{"stats", "-", "--", "-o", "--"}, {"-", "-o", "--"}, Format::text, "", false},
      {{"logs", "f3a1", "-o=csv", "-asset=a b"}, {"f3a1"}, Format::csv, "a b", false},
      {{"summary", "-o", "json", "f3a1", "-asset", "a"}, {"f3a1"}, Format::json, "a", false},
      // -o, -output and --output are one option, its value after a blank or "=".
      {{"stats", "-output", "json"}, {}, Format::json, "", false},
      {{"stats", "--output=json"}, {}, Format::json, "", false},
      {{"logs", "e", "-output=csv", "-o", "text"}, {"e"}, Format::text, "", false},
      // A decision to filter on is found only among the decided suggestions.
      {{"events", "-decision", "benign"}, {}, Format::text, "", true},
  };
  for (const auto& c : cases) {
    const auto p = Parse(c.args);
    // ASSERT stops the test here, because the checks below dereference p.line, which is empty when
    // parsing failed.
    ASSERT_TRUE(p.line) << testing::PrintToString(c.args) << p.err;
    EXPECT_EQ(p.line->words, c.words) << testing::PrintToString(c.args);
    EXPECT_EQ(p.line->format, c.format) << testing::PrintToString(c.args);
    EXPECT_EQ(p.line->asset, c.asset) << testing::PrintToString(c.args);
    EXPECT_EQ(p.line->decided, c.decided) << testing::PrintToString(c.args);
  }
  // The "-" after -f is taken as the option's value and not as a word, which leaves "a=benign" as
  // the only word.
  const auto decide = Parse({"decide", "-f", "-", "a=benign"});
  ASSERT_TRUE(decide.line);
  EXPECT_EQ(decide.line->file, "-");
  const auto logs = Parse({"logs", "-out", "x.json", "e1"});
  ASSERT_TRUE(logs.line);
  EXPECT_EQ(logs.line->out, "x.json");
  const auto dry = Parse({"decide", "a=benign", "--dry-run"});
  ASSERT_TRUE(dry.line);
  EXPECT_TRUE(dry.line->dryRun);
  // Severities and decisions are split at commas, trimmed and put in lower case, and empty pieces
  // vanish: "High,, critical " becomes "high", "critical". The text of -q is kept as typed,
  // "/Login" with its capital, so folding case is left to the matching.
  const auto filtered = Parse({"events", "-q", "/Login", "-severity", "High,, critical ", "-decision=Dismiss"});
  ASSERT_TRUE(filtered.line);
  EXPECT_EQ(filtered.line->filter.text, "/Login");
  EXPECT_EQ(filtered.line->filter.severities, (std::vector<std::string>{"high", "critical"}));
  EXPECT_EQ(filtered.line->filter.decisions, (std::vector<std::string>{"dismiss"}));
}

// Each row pairs arguments with the first line of the complaint. The help of the command follows
// after one blank line.
TEST(CommandLine, UsageErrorsEndWithStatus2AndTheCommandsHelpOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The messages name the option as it was typed, so the same bad value is reported for "-o" in
  // one row and for "-output" in another. Formats depend on the command: csv is refused for events
  // and summary, while the message for logs lists it. Options belong to commands as well: -q is
  // unknown to stats, -out to summary and -dry-run to events.
  const Case cases[] = {
      {{"stats", "-x"}, "flag provided but not defined: -x"},
      {{"stats", "-env", "k8s"}, "flag provided but not defined: -env"},
      {{"events", "-decided=maybe"}, "invalid boolean value \"maybe\" for -decided: parse error"},
      {{"events", "-o"}, "flag needs an argument: -o"},
      {{"stats", "---o"}, "bad flag syntax: ---o"},
      {{"stats", "-o", "xml"}, "invalid value \"xml\" for flag -o: text or json"},
      {{"events", "-o", "csv"}, "invalid value \"csv\" for flag -o: text or json"},
      {{"logs", "-o", "yaml", "e"}, "invalid value \"yaml\" for flag -o: text, json or csv"},
      {{"logs"}, "logs takes one EVENT_ID"},
      {{"logs", "a", "b"}, "logs takes one EVENT_ID"},
      {{"logs", "e", "-out="}, "flag -out needs a file name"},
      {{"summary"}, "summary takes one EVENT_ID"},
      {{"summary", "e", "-o", "csv"}, "invalid value \"csv\" for flag -o: text or json"},
      {{"summary", "e", "-out", "x"}, "flag provided but not defined: -out"},
      {{"decide"}, "decide needs -f FILE, -f - or EVENT_ID=DECISION arguments"},
      {{"decide", "-f="}, "flag -f needs a file name, or - for standard input"},
      {{"stats", "--output", "xml"}, "invalid value \"xml\" for flag -output: text or json"},
      {{"events", "-decision", "benign,approve"}, "invalid value \"approve\" for flag -decision: benign, malicious or "
                                                  "dismiss"},
      {{"stats", "-q", "x"}, "flag provided but not defined: -q"},
      {{"events", "-dry-run"}, "flag provided but not defined: -dry-run"},
  };
  for (const auto& c : cases) {
    const auto p = Parse(c.args);
    EXPECT_FALSE(p.line) << testing::PrintToString(c.args);
    EXPECT_EQ(p.status, 2) << testing::PrintToString(c.args);
    // Only the beginning is compared, since the usage line goes on differently for each command.
    EXPECT_THAT(p.err, StartsWith(c.line + "\n\nUsage: ./tarn-gate-tuning-tool [optional parameters] "))
        << testing::PrintToString(c.args);
    // Standard output stays empty on a usage error, so a script that pipes the report never reads
    // help text as data.
    EXPECT_EQ(p.out, "");
  }
}

// A word where a command word belongs: status 2, what it may have meant,
// and the command words, on standard error only.
TEST(CommandLine, AWordThatIsNoCommandNamesTheCommands) {
  struct Case {
    std::vector<std::string> args;
    std::string first;
  };
  // A suggestion is expected for a cut-off word ("dec"), swapped letters ("lgos"), a missing
  // letter ("sumary") and wrong case ("Events"). "view" is near no command and gets none. The
  // escape byte in "run\x1b[2J" has to come out as the four visible characters \x1b, or the
  // terminal would obey the sequence. A wrong word after "help" gets the same answer as one in
  // command position.
  const Case cases[] = {
      {{"stat"}, "unknown command \"stat\" (did you mean \"stats\"?)"},
      {{"Events", "-o", "json"}, "unknown command \"Events\" (did you mean \"events\"?)"},
      {{"dec"}, "unknown command \"dec\" (did you mean \"decide\"?)"},
      {{"lgos"}, "unknown command \"lgos\" (did you mean \"logs\"?)"},
      {{"sumary", "e"}, "unknown command \"sumary\" (did you mean \"summary\"?)"},
      {{"view"}, "unknown command \"view\""},
      {{"status"}, "unknown command \"status\" (did you mean \"stats\"?)"},
      {{"run\x1b[2J"}, "unknown command \"run\\x1b[2J\""},
      {{"help", "nope"}, "unknown command \"nope\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto p = Parse(c.args);
    EXPECT_FALSE(p.line);
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(p.out, "");
    // The whole text is compared, so a usage block or any other extra line after the list of
    // commands would fail the test.
    EXPECT_EQ(p.err, c.first +
                         "\nThe commands are stats, events, logs, summary, decide and help (\"help COMMAND\" tells more);\n"
                         "without a command the menus start.\n");
  }
}

TEST(CommandLine, HelpGoesToStandardOutputWithStatus0) {
  const std::string overview = commands::HelpText();
  for (const char* word : {"stats", "events", "logs", "decide", "help"}) EXPECT_THAT(overview, HasSubstr(word));
  EXPECT_THAT(overview, HasSubstr("-o, -output {text|json|csv}"));
  // The closing brace and the line break are part of the match: they pin that stats offers text
  // and json and nothing after them, while the overview above names csv too.
  EXPECT_THAT(commands::HelpText("stats"), HasSubstr("  -o, -output {text|json}\n"));
  EXPECT_THAT(commands::HelpText("decide"), HasSubstr("  -dry-run\n"));
  EXPECT_THAT(commands::HelpText("events"), AllOf(HasSubstr("  -q <text>\n"), HasSubstr("  -severity <level>[,...]\n"),
                                                  HasSubstr("  -decision <decision>[,...]\n")));
  EXPECT_THAT(commands::HelpText("logs"), HasSubstr("-out <file>"));
  EXPECT_THAT(commands::HelpText("decide"), HasSubstr("-f <file>|-"));
  EXPECT_THAT(commands::HelpText("events"), HasSubstr("-decided"));
  EXPECT_THAT(commands::HelpText("stats"), HasSubstr("-asset <asset>"));

  // The expected text comes from HelpText itself, so these rows check which help is chosen and
  // where it goes, not its wording.
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"help"}, overview},
      {{"help", "logs"}, commands::HelpText("logs")},
      {{"stats", "-h"}, commands::HelpText("stats")},
      {{"decide", "--help"}, commands::HelpText("decide")},
      {{"logs", "-o", "xml", "-help"}, commands::HelpText("logs")},  // help before the checks
  };
  for (const auto& c : cases) {
    const auto p = Parse(c.args);
    // Help yields no command line to run even though the status is 0. A caller has to look at
    // line, not at status, to know whether there is a command to carry out.
    EXPECT_FALSE(p.line);
    EXPECT_EQ(p.status, 0) << testing::PrintToString(c.args);
    EXPECT_EQ(p.out, c.text) << testing::PrintToString(c.args);
    EXPECT_EQ(p.err, "");
  }
}

}  // namespace
