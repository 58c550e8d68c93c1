/*
 * Turns what a decide command is given into checked DecisionLines and tallies each wrong line in
 * input.bad instead of stopping at it. Both parsers append to the same DecisionInput through Take,
 * so a file and arguments can be combined in order of arrival. RejectConflicts compares the lines
 * collected so far, so it belongs after the last parser call: a line added later goes unchecked.
 */
#include "commands/decision_input.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "commands/reports.h"
#include "model/reports.h"
#include "text/ascii.h"
#include "text/json.h"

namespace commands {
namespace {

// A line's blanks, tabs and carriage returns.
std::string_view Trim(std::string_view s) { return text::Trim(s, " \t\r"); }

void Take(std::string where, std::string_view text, char separator, DecisionInput& input) {
  // Cutting at the last separator lets an ID hold separators itself: the argument "a=b=Benign"
  // gives the ID "a=b" and the decision "benign".
  const size_t cut = text.rfind(separator);
  if (cut == std::string_view::npos) {
    input.bad.Add(
        [&] { return fmt::format("{}: expected EVENT_ID{}DECISION: {}", where, separator, text::JsonEscaped(text)); });
    return;
  }
  const std::string_view id = Trim(text.substr(0, cut));
  const std::string decision = text::ToLower(Trim(text.substr(cut + 1)));
  if (id.empty()) {
    input.bad.Add([&] { return fmt::format("{}: the EVENT_ID is empty: {}", where, text::JsonEscaped(text)); });
    return;
  }
  if (std::ranges::find(model::tuningDecisions, decision) == model::tuningDecisions.end()) {
    input.bad.Add([&] {
      return fmt::format("{}: unknown decision \"{}\" (undecided, benign, malicious or dismiss): {}", where,
                         text::JsonEscaped(decision), text::JsonEscaped(text));
    });
    return;
  }
  // where is moved from only here, after the last message that could read it.
  input.lines.push_back({std::move(where), std::string(text), std::string(id), decision});
}

}  // namespace

void ParseDecisionFile(std::string_view name, std::string_view content, DecisionInput& input) {
  size_t number = 0;
  while (!content.empty()) {
    // Counted before blank and comment lines are skipped, so a message names the line's real place
    // in the file.
    ++number;
    const size_t end = content.find('\n');
    const std::string_view line = Trim(content.substr(0, end));
    // A last line without a line end takes all that is left, which ends the loop. There end + 1
    // would wrap to 0, remove nothing and loop forever.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    Take(fmt::format("{}:{}", text::JsonEscaped(name), number), line, ',', input);
  }
}

void ParseDecisionArgs(std::span<const std::string> args, DecisionInput& input) {
  for (size_t i = 0; i < args.size(); ++i) Take(fmt::format("argument {}", i + 1), args[i], '=', input);
}

void RejectConflicts(DecisionInput& input) {
  // The keys and pointers refer into input.lines, so it must not change until the loop is over.
  // kept gets copies, since moving a line out would spoil what later lines are compared with.
  std::map<std::string_view, const DecisionLine*> first;
  std::vector<DecisionLine> kept;
  for (const DecisionLine& line : input.lines) {
    auto [at, added] = first.emplace(line.id, &line);
    // An ID given benign, malicious and benign again keeps its first line, has the second reported
    // as bad and drops the third without a message.
    if (added) {
      kept.push_back(line);
    } else if (at->second->decision != line.decision) {
      input.bad.Add([&] {
        return fmt::format("{}: \"{}\" was given \"{}\" at {} already: {}", line.where, text::JsonEscaped(line.id),
                           at->second->decision, at->second->where, text::JsonEscaped(line.text));
      });
    }
  }
  input.lines = std::move(kept);
}

}  // namespace commands
