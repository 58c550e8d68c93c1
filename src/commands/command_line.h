// The command words and their own options, read by the same rules as the
// global options: one or two dashes, "=" or the next argument for a value,
// "-h" for help, the parser's messages for a malformed command line, a later
// option overriding an earlier one. Unlike the global options, a command's
// options may also stand after its words; "--" ends them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/event_filter.h"

namespace commands {

enum class Format { text, json, csv };

struct CommandLine {
  std::string command;             // a command word (see IsCommandWord)
  std::vector<std::string> words;  // the arguments that are no options, in order
  Format format = Format::text;    // -o
  std::string asset;               // -asset
  bool decided = false;            // -decided
  std::string out;                 // -out
  std::string file;                // -f; "-" is standard input
  bool dryRun = false;             // -dry-run
  EventFilter filter;              // -q, -severity, -decision (-decision implies -decided)
};

struct ParsedCommand {
  std::optional<CommandLine> line;  // set when the command is to run
  int status = 0;                   // otherwise the exit status
  std::string out;                  // for standard output (help asked for)
  std::string err;                  // for standard error (usage errors)
};

bool IsCommandWord(std::string_view word);

// Reads args, whose first element should be a command word; any other word
// is a usage error that names the command words.
ParsedCommand ParseCommandLine(std::span<const std::string> args);

// "help" and "help COMMAND": the text for standard output.
std::string HelpText(std::string_view command = "");

}  // namespace commands
