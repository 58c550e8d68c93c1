/*
 * Turns the arguments of a run without menus into a checked CommandLine, or into the text and exit
 * status to end with. One static table of commands drives it all: the option table handed to the
 * flag reader, the help texts, the list of command words and the guess at a mistyped one. Parsing
 * looks up the command, reads its options and words in turns, answers a request for help, and only
 * then checks values against the command. Failures come back as a ParsedCommand without a line, so
 * nothing here prints or exits.
 */
#include "commands/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "text/ascii.h"
#include "text/flags.h"

namespace commands {
namespace {

using text::flags::Kind;

// One option of a command, serving both the parser and the help. ParseCommandLine tells options
// apart by name, also when the alias was typed, so a renamed option must be renamed there too.
// Further lines of a description carry their own "  \t" to line up with the first, which
// CommandHelp indents.
struct OptionDef {
  std::string_view name;
  Kind kind;
  std::string_view argument;  // shown after the name in the help
  std::string_view description;
  std::string_view alias = {};  // a longer name for the same option
};

constexpr OptionDef kFormat{"o", Kind::text, "{text|json}", "output format: text (the default) or json", "output"};
// Only the help differs from kFormat: that csv is accepted for logs alone is decided in
// ParseCommandLine, so a change to the formats has to be made in both places.
constexpr OptionDef kLogsFormat{"o", Kind::text, "{text|json|csv}",
                                "output format: text (the default, the logs view), json (one array of row\n"
                                "  \tobjects) or csv (as the export writes it)",
                                "output"};
constexpr OptionDef kHelp{"help", Kind::boolean, "", "show this help"};
constexpr OptionDef kAsset{"asset", Kind::text, "<asset>", "one more asset to report"};

// An entry with empty description and options, as help has, makes CommandHelp print the usage line
// alone.
struct CommandDef {
  std::string_view word;
  std::string_view synopsis;  // after the command word
  std::string_view summary;   // one line for the overview
  std::string_view description;
  std::vector<OptionDef> options;
};

// Built on the first call and kept until the program ends, which lets callers hold pointers and
// views into it. The order here is the order in the help and in the message about an unknown
// command; for equally near words it also settles which one is suggested.
const std::vector<CommandDef>& Commands() {
  static const std::vector<CommandDef> defs = {
      {"stats", "[ASSET ...]", "the learning statistics of the given assets (default: every asset)",
       "The learning statistics of the given assets, in the order given; default: every\n"
       "asset in the agent's policy.",
       {kAsset, kFormat, kHelp}},
      {"events", "[ASSET ...] [-decided] [-q TEXT] [-severity S] [-decision D]",
       "the open tuning suggestions of the given assets, or the decided ones",
       "The open tuning suggestions of the given assets (default: every asset), or with\n"
       "-decided the decided ones: asset, ID, type, title, severity, decision, metrics\n"
       "and attack types of each. The filters combine: a suggestion is listed when it\n"
       "passes each one given. -severity and -decision take one value or several\n"
       "separated by commas, in any letter case.",
       {kAsset,
        {"decided", Kind::boolean, "", "the decided suggestions instead of the open ones"},
        {"q", Kind::text, "<text>",
         "only suggestions whose title (URL, source, parameter) or event ID holds the\n"
         "  \ttext; letters match in either case"},
        {"severity", Kind::text, "<level>[,...]", "only suggestions of this severity (critical, high, medium, low)"},
        {"decision", Kind::text, "<decision>[,...]",
         "only decided suggestions with this decision (benign, malicious, dismiss);\n"
         "  \timplies -decided"},
        kFormat,
        kHelp}},
      {"logs", "EVENT_ID [-asset ASSET] [-out FILE]", "the request logs of one tuning suggestion",
       "The request logs of one tuning suggestion. Its asset is found by fetching the\n"
       "suggestions, open and then decided, unless -asset names it.",
       {{"asset", Kind::text, "<asset>", "the asset of the suggestion"},
        {"out", Kind::text, "<file>", "write to this file, as the export writes its file, instead of\n"
                                      "  \tstandard output"},
        kLogsFormat,
        kHelp}},
      {"summary", "EVENT_ID [-asset ASSET]", "what the request logs of one tuning suggestion hold, summed up",
       "The request logs of one tuning suggestion summed up: how many requests, over\n"
       "what time (a bar chart), from how many sources, and the most frequent sources,\n"
       "URLs, methods, response codes, parameters, severities and samples. Its asset\n"
       "is found as for logs unless -asset names it.",
       {{"asset", Kind::text, "<asset>", "the asset of the suggestion"}, kFormat, kHelp}},
      {"decide", "[-f FILE|-] [-dry-run] [EVENT_ID=DECISION ...]", "set decisions and send them",
       "Sets decisions and sends them, one request per asset. A decision is undecided,\n"
       "benign, malicious or dismiss, in any letter case. The file holds one\n"
       "EVENT_ID,DECISION per line; empty lines and lines starting with # are skipped.\n"
       "Every ID is checked first, against the open suggestions and then the decided\n"
       "ones: when a line is wrong, nothing is sent, the wrong lines are named (the\n"
       "first 20) and the status is 2. A suggestion already decided the same way is\n"
       "skipped with a note, so the same file can be applied again; one decided\n"
       "another way is sent again.",
       {{"f", Kind::text, "<file>|-", "read decisions from this file, or from standard input with -"},
        {"dry-run", Kind::boolean, "", "check the decisions and show what would be sent, per asset; send nothing"},
        kFormat,
        kHelp}},
      {"help", "[COMMAND]", "show this help, or the help of one command", "", {}},
  };
  return defs;
}

// The match is exact, letter case included: "Stats" is not found here, but nearestWord lowers it
// and suggests "stats".
const CommandDef* Find(std::string_view word) {
  for (const CommandDef& d : Commands()) {
    if (d.word == word) return &d;
  }
  return nullptr;
}

constexpr std::string_view kUsagePrefix = "Usage: ./tarn-gate-tuning-tool [optional parameters] ";

std::string CommandHelp(const CommandDef& def) {
  std::string out = fmt::format("\n{}{} {}\n", kUsagePrefix, def.word, def.synopsis);
  if (!def.description.empty()) out += fmt::format("\n{}\n", def.description);
  if (!def.options.empty()) out += "\nOptions:\n";
  for (const OptionDef& o : def.options) {
    // kFormat, for example, gives "  -o, -output {text|json}" with its description on the next
    // line; without alias or argument those parts vanish, as in "  -decided".
    out += fmt::format("  -{}{}{}{}\n  \t{}\n", o.name, o.alias.empty() ? "" : ", -", o.alias,
                       o.argument.empty() ? "" : " " + std::string(o.argument), o.description);
  }
  out += "\n";
  return out;
}

// The commands come from the table, but the options listed below are fixed text, to be kept in
// step with kFormat, kLogsFormat and kHelp by hand.
std::string Overview() {
  std::string out = fmt::format("\n{}COMMAND [command options]\n\n", kUsagePrefix);
  out +=
      "A command runs without menus or prompts: its report goes to standard output,\n"
      "diagnostics to standard error and the log file.\n\nCommands:\n";
  for (const CommandDef& d : Commands()) out += fmt::format("  {} {}\n  \t{}\n", d.word, d.synopsis, d.summary);
  out +=
      "\nOptions of every command but help:\n"
      "  -o, -output {text|json|csv}\n"
      "  \toutput format: text (the default) is the report the menus print, json one\n"
      "  \tJSON document; csv is for logs only\n"
      "  -help\n"
      "  \tshow the help of the command\n"
      "\nExit status: 0 when everything asked for succeeded; 1 when a request failed\n"
      "(each failure is named on standard error); 2 for a usage error.\n"
      "The optional parameters are those of -help; without a command the menus run.\n\n";
  return out;
}

// Leaves line unset, which tells the caller not to run anything. The help starts with a line
// break, so an empty line separates it from the message.
ParsedCommand UsageError(const CommandDef& def, std::string line) {
  ParsedCommand p;
  p.status = 2;
  p.err = line + "\n" + CommandHelp(def);
  return p;
}

ParsedCommand Help(std::string text) {
  ParsedCommand p;
  p.status = 0;
  p.out = std::move(text);
  return p;
}

// How many single-byte edits turn a into b.
size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: after round i, row[j] is the distance from the first
  // i bytes of a to the first j bytes of b. Before any round it is j, the bytes to insert. Swapped
  // letters count as two edits: "lgos" to "logs" is 2.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the next column needs the previous row's value as
      // its diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The command word a slip of the fingers most likely meant: one that the
// word begins, or one at most two edits away; none when nothing is that near.
std::optional<std::string_view> nearestWord(std::string_view word) {
  constexpr size_t kLongest = 32;  // longer is no slip
  if (word.empty() || word.size() > kLongest) return std::nullopt;
  const std::string lower = text::ToLower(word);
  std::optional<std::string_view> best;
  // One more than the two edits allowed, as a word must be strictly nearer to be taken; on a tie
  // the earlier command stays.
  size_t bestDistance = 3;
  for (const CommandDef& d : Commands()) {
    // A beginning of two letters or more counts as one edit, however much is missing: "ev"
    // suggests "events", although four letters short. A single letter is too vague for that and is
    // measured like any other word.
    const size_t distance = lower.size() >= 2 && d.word.starts_with(lower) ? 1 : editDistance(lower, d.word);
    if (distance < bestDistance) {
      best = d.word;
      bestDistance = distance;
    }
  }
  return best;
}

// A word where a command word belongs: what it might have meant, and what
// the command words are.
ParsedCommand UnknownCommand(std::string_view word) {
  ParsedCommand p;
  p.status = 2;
  p.err = "unknown command " + text::flags::Quote(word);
  if (auto near = nearestWord(word)) p.err += fmt::format(" (did you mean \"{}\"?)", *near);
  std::string words;
  for (size_t i = 0; i < Commands().size(); ++i) {
    // Gives "stats, events, logs, summary, decide and help".
    words += i == 0 ? "" : i + 1 == Commands().size() ? " and " : ", ";
    words += Commands()[i].word;
  }
  p.err += fmt::format("\nThe commands are {} (\"help COMMAND\" tells more);\nwithout a command the menus start.\n",
                       words);
  return p;
}

}  // namespace

bool IsCommandWord(std::string_view word) { return Find(word) != nullptr; }

// An empty or unknown command gets the overview, and so does "help" itself, which has no options
// or description to show.
std::string HelpText(std::string_view command) {
  const CommandDef* def = command.empty() ? nullptr : Find(command);
  return def != nullptr && def->word != "help" ? CommandHelp(*def) : Overview();
}

// The order of the checks decides which answer wins: a malformed option comes before help, and
// help before a bad value or a missing word.
ParsedCommand ParseCommandLine(std::span<const std::string> args) {
  const CommandDef* def = args.empty() ? nullptr : Find(args[0]);
  if (def == nullptr) return UnknownCommand(args.empty() ? "" : args[0]);

  // Each option under its name and its alias, both standing for the option
  // of the command at the same place.
  std::vector<text::flags::Option> table;
  // Runs parallel to table, so the index in a Setting fits both. For logs the table is asset, out,
  // o, output, help: index 3 is "output" there and leads to the option named "o" here.
  std::vector<const OptionDef*> meaning;
  for (const OptionDef& o : def->options) {
    for (std::string_view name : {o.name, o.alias}) {
      if (name.empty()) continue;
      table.push_back({name, o.kind});
      meaning.push_back(&o);
    }
  }

  CommandLine line;
  line.command = def->word;
  // Kept as text until all arguments are read, because the valid values depend on the command and
  // a request for help must still win over a wrong one.
  std::string format = "text";
  std::string formatName = "o";  // as it was written, for the message about its value
  std::string severity, decision;
  bool help = false;
  // Tells an option given with an empty value from one not given, which the empty string alone
  // cannot.
  bool outGiven = false;
  bool fileGiven = false;
  // Options and words may alternate: reading stops at each word, which is
  // kept, and goes on after it, until "--" makes the rest words.
  for (size_t i = 1; i < args.size();) {
    const auto rest = args.subspan(i);
    const text::flags::Reading r = text::flags::Read(rest, table);
    if (r.ending == text::flags::Ending::malformed) return UsageError(*def, r.message);
    if (r.ending == text::flags::Ending::help) return Help(HelpText(def->word));
    // Settings are applied in order, so a later one replaces an earlier one. The chain serves all
    // commands, since only options in this command's table can turn up.
    for (const text::flags::Setting& s : r.settings) {
      const std::string_view name = meaning[s.option]->name;
      if (name == "o") {
        format = s.text;
        formatName = table[s.option].name;
      }
      if (name == "asset") line.asset = s.text;
      if (name == "decided") line.decided = s.truth;
      if (name == "out") {
        line.out = s.text;
        outGiven = true;
      }
      if (name == "f") {
        line.file = s.text;
        fileGiven = true;
      }
      if (name == "dry-run") line.dryRun = s.truth;
      if (name == "q") line.filter.text = s.text;
      if (name == "severity") severity = s.text;
      if (name == "decision") decision = s.text;
      if (name == "help") help = s.truth;
    }
    // r.next counts from the start of rest, not of args.
    i += r.next;
    // What follows is taken as it stands, so an EVENT_ID that starts with a dash can be given
    // after "--".
    if (r.doubleDash) {
      line.words.insert(line.words.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // Takes a single word and lets the loop read options again. In "logs ID -o json" the first
    // reading stops at ID, which is kept, and the second takes "-o json".
    if (i < args.size()) line.words.push_back(args[i++]);
  }
  if (help) return Help(HelpText(def->word));

  if (def->word == "help") {
    if (line.words.size() > 1) return UsageError(*def, "help takes one command at most");
    // Checked here because HelpText would quietly answer an unknown word with the overview.
    if (line.words.size() == 1 && !IsCommandWord(line.words[0])) return UnknownCommand(line.words[0]);
    return Help(HelpText(line.words.empty() ? "" : line.words[0]));
  }

  if (format == "text") {
    line.format = Format::text;
  } else if (format == "json") {
    line.format = Format::json;
  } else if (format == "csv" && def->word == "logs") {
    line.format = Format::csv;
  } else {
    return UsageError(*def, fmt::format("invalid value {} for flag -{}: {}", text::flags::Quote(format), formatName,
                                        def->word == "logs" ? "text, json or csv" : "text or json"));
  }

  if (def->word == "events") {
    line.filter.severities = LowerList(severity);
    line.filter.decisions = LowerList(decision);
    for (const std::string& d : line.filter.decisions) {
      // One wrong entry rejects the whole list. "undecided" is refused too, though decide accepts
      // it as a decision.
      if (d != "benign" && d != "malicious" && d != "dismiss") {
        return UsageError(*def, fmt::format("invalid value {} for flag -decision: benign, malicious or dismiss",
                                            text::flags::Quote(d)));
      }
    }
    // Only a decided suggestion has a decision to filter on.
    if (!line.filter.decisions.empty()) line.decided = true;
  }
  if (def->word == "logs" || def->word == "summary") {
    if (line.words.size() != 1) return UsageError(*def, fmt::format("{} takes one EVENT_ID", def->word));
    if (line.words[0].empty()) return UsageError(*def, "the EVENT_ID is empty");
  }
  // An empty name would pass for an option not given: decide would skip the file and send just the
  // decisions among its arguments.
  if (outGiven && line.out.empty()) return UsageError(*def, "flag -out needs a file name");
  if (fileGiven && line.file.empty()) return UsageError(*def, "flag -f needs a file name, or - for standard input");
  if (def->word == "decide" && line.words.empty() && line.file.empty()) {
    return UsageError(*def, "decide needs -f FILE, -f - or EVENT_ID=DECISION arguments");
  }
  // The one place where line is set, after every check has passed; status stays 0.
  ParsedCommand p;
  p.line = std::move(line);
  return p;
}

}  // namespace commands
